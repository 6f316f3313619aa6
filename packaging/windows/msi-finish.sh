#!/usr/bin/env bash
# Puts into an MSI made by wixl (0.101) what wixl cannot write, with msitools'
# msiinfo and msibuild:
#   - each action whose name begins with "Rollback" becomes a rollback action
#     (wixl writes every deferred action as an ordinary one);
#   - each action whose name begins with "Refuse", written as one that sets
#     a property, becomes an error action: the install ends there with the
#     property's value as its message (wixl has no error actions);
#   - the upgrade row of WIX_UPGRADE_DETECTED takes in its maximum version
#     (wixl drops IncludeMaximum), so that a rebuilt package of the same
#     version replaces the installed one instead of installing beside it.
# Fails when one of them is not there to change, so that a change of the package
# cannot leave them out unseen.
# Usage: msi-finish.sh FILE.msi
set -euo pipefail
MSI=${1:?an MSI}
ROLLBACK=0x100              # msidbCustomActionTypeRollback
ERROR=19                    # msidbCustomActionTypeTextData | msidbCustomActionTypeSourceFile
SET_PROPERTY=51             # msidbCustomActionTypeTextData | msidbCustomActionTypeProperty
MAX_INCLUSIVE=0x200         # msidbUpgradeAttributesVersionMaxInclusive
sql() { msibuild "$MSI" -q "$1"; }
rows() { msiinfo export "$MSI" "$1" | tail -n +4 | tr -d '\r'; }

n=0
while read -r action type; do
    sql "UPDATE \`CustomAction\` SET \`Type\` = $((type | ROLLBACK)) WHERE \`Action\` = '$action'"
    n=$((n + 1))
done < <(rows CustomAction | awk -F'\t' '$1 ~ /^Rollback/ { print $1, $2 }')
[ "$n" -gt 0 ] || { echo "msi-finish: no Rollback* action in $MSI" >&2; exit 1; }

n=0
while read -r action type; do
    [ "$type" = "$SET_PROPERTY" ] || { echo "msi-finish: $action is of type $type, not a property's" >&2; exit 1; }
    # The text stays in Target; an error action has no Source.
    sql "UPDATE \`CustomAction\` SET \`Type\` = $ERROR, \`Source\` = '' WHERE \`Action\` = '$action'"
    n=$((n + 1))
done < <(rows CustomAction | awk -F'\t' '$1 ~ /^Refuse/ { print $1, $2 }')
[ "$n" -gt 0 ] || { echo "msi-finish: no Refuse* action in $MSI" >&2; exit 1; }

# Attributes is part of the row's key: the row is written anew.
row=$(rows Upgrade | awk -F'\t' '$7 == "WIX_UPGRADE_DETECTED"')
[ -n "$row" ] || { echo "msi-finish: no upgrade row of WIX_UPGRADE_DETECTED in $MSI" >&2; exit 1; }
# Tab is white space to read, which would join the empty fields: awk splits.
field() { awk -F'\t' -v n="$1" '{ print $n }' <<<"$row"; }
code=$(field 1) min=$(field 2) max=$(field 3) attributes=$(field 5) property=$(field 7)
sql "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = '$property'"
sql "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMin\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$code', '$min', '$max', $((attributes | MAX_INCLUSIVE)), '$property')"
