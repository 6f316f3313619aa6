#!/usr/bin/env bash
# The MSI under Wine's msiexec, as a deployment tool runs it, in the search
# namespace of the row-action LAN (simulated units on the far side), with a
# stand-in netsh.exe and icacls.exe that record their calls (and turn down
# what the real ones would):
#   - INSTALLDIR other than Program Files\TARVO lister (a folder holding
#     another tool's file, one reached through "..", one beside Program
#     Files, Program Files itself, another folder inside it) is refused:
#     msiexec ends with 1603 at the refusing action, and nothing changes
#     (that folder's files, no icacls call, no entry, no rule), nor after
#     msiexec /x; so is an install with no INSTALLDIR when the folder
#     remembered from an installed version is another;
#   - msiexec /i of an earlier version into the default folder, given
#     (INSTALLDIR=), whose rights are left to Program
#     Files (no icacls call, ever); then of the current one, /qn, with no
#     INSTALLDIR: it goes to the same folder, one entry under installed programs with the new
#     version; the files, the Start-menu shortcut; the earlier version's rules
#     removed and made again, for UDP 12104 from any address;
#   - the installed program starts, File > Find lists the lab's units (read
#     from its list view by listview_rows.exe), File > Exit ends it;
#   - the NSIS setup refuses to install beside the MSI (status 3), and
#     changes nothing;
#   - a rebuilt package of the same version replaces the installed one: one
#     entry, same folder;
#   - msiexec /x /qn removes files, shortcut, entry and exactly the two rules;
#   - an upgrade that fails after the firewall actions leaves the firewall
#     rules of whatever stays installed, and no other (Wine has removed the
#     earlier version for good by then; Windows puts it back, and the
#     rollback partners its rules);
#   - each firewall action of the package has its rollback partner, read from
#     its tables (msiinfo): a rollback action just before it that undoes it;
#   - with CI's throwaway certificate, the package is signed.
# The rebuilt package fails on request (TARVO_TEST_FAIL=1), after its
# firewall actions. msiexec's status reaches the shell as its low 8 bits.
#
# Usage: msi_wine_e2e.sh TARVO-UNITSIM EARLIER.MSI CURRENT.MSI REBUILT.MSI SETUP.EXE FILES-DIR
#            COMMAND-RECORDER.EXE LISTVIEW_ROWS.EXE
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to the Linux tarvo-unitsim}
EARLIER=${2:?path to the MSI of the earlier version}
MSI=${3:?path to the MSI}
REBUILT=${4:?path to the rebuilt MSI of the same version}
SETUP=${5:?path to the NSIS setup}
FILES=${6:?path to the folder of the shipped files}
RECORDER=${7:?path to command_recorder.exe}
LISTVIEW_ROWS=${8:?path to listview_rows.exe}
. "$HERE/wine.sh"

# --- Each firewall action has its rollback partner just before it, which
# undoes it: an add's deletes the rule, a delete's adds it again.
actions=$(msiinfo export "$MSI" CustomAction | tail -n +4 | tr -d '\r')
sequence=$(msiinfo export "$MSI" InstallExecuteSequence | tail -n +4 | tr -d '\r' | sort -t$'\t' -k3 -n)
for action in FirewallAddLister FirewallDeleteLister FirewallAddFind FirewallDeleteFind; do
    partner=Rollback${action#Firewall}
    before=$(awk -F'\t' -v a="$action" '$1 == a { print prev } { prev = $1 }' <<<"$sequence")
    [ "$before" = "$partner" ] || fail "$action: the action before it is '$before', not $partner"
    type=$(awk -F'\t' -v a="$partner" '$1 == a { print $2 }' <<<"$actions")
    [ $((type & 0x500)) = $((0x500)) ] || fail "$partner is no rollback action (type $type)"
    command=$(awk -F'\t' -v a="$action" '$1 == a { print $4 }' <<<"$actions")
    undo=$(awk -F'\t' -v a="$partner" '$1 == a { print $4 }' <<<"$actions")
    case "$action" in
        FirewallAdd*) [ "$undo" = "$(sed 's/ add rule / delete rule /; s/ action=allow//; s/ remoteip=any//; s/ enable=yes profile=any//' <<<"$command")" ] ;;
        FirewallDelete*) [ "$undo" = "$(awk -F'\t' -v a="${action/Delete/Add}" '$1 == a { print $4 }' <<<"$actions")" ] ;;
    esac || fail "$partner does not undo $action: '$undo'"
done
echo "each firewall action has its rollback partner just before it"

rows_lan_up msi
trap wine_cleanup EXIT
start_xvfb
wine_up
install_command_recorders "$RECORDER"
T_START=$(now_ms)

FOLDER='C:\Program Files\TARVO lister'
DIR="$PREFIX/drive_c/Program Files/TARVO lister"
msiexec() { # ACTION MSI [PROPERTY=VALUE...]: prints msiexec's exit status
    local action=$1 msi=$2 rc=0
    shift 2
    in_wine msiexec "$action" "$msi" /qn /l*v "Z:$WORK/msi-$(basename "$msi")$action.log" "$@" \
        >/dev/null 2>&1 || rc=$?
    echo "$rc"
}
# The rules left must be those of what is installed: of the one entry, in
# FOLDER, or none at all.
expect_rules_of_installed() { # LABEL
    local want=""
    [ -z "$(tarvo_entries)" ] || want=$(rules_of "$FOLDER")
    [ "$(netsh_rules)" = "$want" ] || fail "$1: the rules left are
$(netsh_rules)
instead of
$want
(installed: $(tarvo_entries))"
    expect_none_rejected "$1"
}

# --- Only inside Program Files. C:\Shared holds another tool's file, whose
# folder an administrator's msiexec must leave as it is.
SHARED="$PREFIX/drive_c/Shared"
mkdir -p "$SHARED"
echo "another tool's settings" >"$SHARED/other-tool.ini"
refused_state() {
    (cd "$PREFIX/drive_c" && find Shared 'Program Files' 'Program Files (x86)' -exec stat -c '%n %a %s' {} + | sort)
    sha256sum "$SHARED/other-tool.ini"
    tarvo_shortcuts
    tarvo_entries
    icacls_call_count
}
before=$(refused_state)
SAVED_KEY='HKLM\Software\TARVO\TARVO lister'
# remembered:FOLDER: no INSTALLDIR, FOLDER where an installed version is.
for folder in 'C:\Shared' 'C:\Program Files\..\Shared' 'C:\Program Files' 'C:\Program Files (x86)\TARVO lister' \
    'C:\Program Files\TARVO tools' 'C:\Program Files\Lab\TARVO lister' 'remembered:C:\Shared\' \
    'remembered:C:\Program Files\TARVO tools\'; do
    log="$WORK/msi-refused.log"
    rc=0
    if [ "${folder#remembered:}" != "$folder" ]; then
        in_wine reg add "$SAVED_KEY" /v InstallDir /d "${folder#remembered:}" /f >/dev/null 2>&1
        in_wine msiexec /i "$MSI" /qn /l*v "Z:$log" >/dev/null 2>&1 || rc=$?
        in_wine reg delete 'HKLM\Software\TARVO' /f >/dev/null 2>&1
    else
        in_wine msiexec /i "$MSI" /qn /l*v "Z:$log" "INSTALLDIR=$folder" >/dev/null 2>&1 || rc=$?
    fi
    [ "$rc" = $((1603 & 255)) ] || fail "INSTALLDIR=$folder: msiexec ended with $rc, not 1603"
    # Windows writes the action's text to the log; Wine only that it ran, and
    # that the install went no further.
    ran=$(tr -d '\0\r' <"$log" | grep -o 'Action start [0-9:]*: [A-Za-z]*' | sed 's/.*: //' | tail -n1)
    [ "$ran" = RefuseFolder ] || fail "INSTALLDIR=$folder: the install ended after $ran, not RefuseFolder"
    [ "$(refused_state)" = "$before" ] ||
        fail "INSTALLDIR=$folder changed: $(diff <(echo "$before") <(refused_state))"
    [ "$(netsh_call_count)" = 0 ] || fail "INSTALLDIR=$folder: netsh was called: $(netsh_calls_since 0)"
done
# Windows ends a removal of a package that is not installed with 1605; Wine
# runs its removal, whose netsh deletions find no rule.
rc=$(msiexec /x "$MSI")
[ "$(refused_state)" = "$before" ] || fail "msiexec /x after the refusals changed: $(diff <(echo "$before") <(refused_state))"
echo "INSTALLDIR other than the default folder (given or remembered), through \"..\", or Program Files itself: 1603, nothing changed, nor after /x (status $rc, netsh: $(netsh_calls_since 0 | cut -c1-60 | tr '\n' ' '))"

rc=$(msiexec /i "$EARLIER" "INSTALLDIR=$FOLDER")
[ "$rc" = 0 ] || fail "msiexec /i of the earlier version ended with $rc"
expect_one_entry 0.9.0 "earlier version"
calls=$(netsh_call_count)

t0=$(now_ms)
rc=$(msiexec /i "$MSI")
echo "[ figure ] msiexec /i (upgrade): $(($(now_ms) - t0)) ms"
[ "$rc" = 0 ] || fail "msiexec /i ended with $rc"
expect_one_entry 1.0.0 "upgrade"
for f in TARVOlister.exe tarvo-find.exe LICENSE.txt; do
    cmp -s "$DIR/$f" "$FILES/$f" || fail "not installed as shipped: $f"
done
# Wine puts the shortcut of a machine-wide package in the user's Start menu.
[ "$(tarvo_shortcuts | wc -l)" = 1 ] || fail "shortcuts: $(tarvo_shortcuts)"
# The earlier version's removal, then the new install.
expect_netsh_calls "$calls" "$(uninstall_rule_calls "$FOLDER"; install_rule_calls "$FOLDER")" "upgrade"
echo "upgrade: the same folder, one entry (1.0.0), the files, one shortcut, the rules made again"

# --- The installed program finds the units.
wine_start_lister "$FOLDER\\TARVOlister.exe"
seen=$(press_find) || fail "the search dialog did not appear after File > Find"
wait_dialog_gone >/dev/null || fail "the search dialog did not close by itself (units not found?)"
echo "[ figure ] File > Find of the installed program: $(($(now_ms) - seen)) ms"
in_wine "$LISTVIEW_ROWS" 2>"$WORK/listview.err" | tr -d '\r' | tail -n +2 >"$WORK/rows"
[ "$ROWS_LAN_WANT" = "$(cut -f3- "$WORK/rows" | sort)" ] ||
    { cat "$WORK/rows"; fail "the installed program does not list the three units"; }
echo "the installed program listed the lab's $(wc -l <"$WORK/rows") units"
wine_file_exit

expect_signed "$MSI"

# --- The setup stands back while the MSI is installed.
state() {
    (cd "$DIR" && find . -type f -exec sha256sum {} + | sort)
    tarvo_shortcuts
    tarvo_entries
    netsh_call_count
    icacls_call_count
}
before=$(state)
rc=0
in_wine "$SETUP" /S >/dev/null 2>&1 || rc=$?
[ "$rc" = 3 ] || fail "the setup beside the MSI ended with $rc, not 3"
[ "$(state)" = "$before" ] || fail "the setup beside the MSI changed: $(diff <(echo "$before") <(state))"
echo "the setup beside the MSI: status 3, nothing changed"

# --- A rebuilt package of the same version replaces the installed one.
rc=$(msiexec /i "$REBUILT")
[ "$rc" = 0 ] || fail "msiexec /i of the rebuilt package ended with $rc"
expect_one_entry 1.0.0 "rebuilt package of the same version"
expect_rules_of_installed "rebuilt package of the same version"
echo "a rebuilt package of the same version: one entry, the same folder"

# --- Removal.
calls=$(netsh_call_count)
t0=$(now_ms)
rc=$(msiexec /x "$REBUILT")
echo "[ figure ] msiexec /x: $(($(now_ms) - t0)) ms"
[ "$rc" = 0 ] || fail "msiexec /x ended with $rc"
[ ! -e "$DIR" ] || fail "the program's folder is still there: $(ls "$DIR")"
[ -z "$(tarvo_shortcuts)" ] || fail "a shortcut is still there: $(tarvo_shortcuts)"
[ -z "$(tarvo_entries)" ] || fail "an uninstall entry is still there: $(tarvo_entries)"
! in_wine reg query 'HKLM\Software\TARVO' >/dev/null 2>&1 || fail "the package's registry key is still there"
expect_netsh_calls "$calls" "$(uninstall_rule_calls "$FOLDER")" "removal"
expect_rules_of_installed "removal"

# --- An upgrade that fails after its firewall actions.
rc=$(msiexec /i "$MSI" "INSTALLDIR=$FOLDER")
[ "$rc" = 0 ] || fail "msiexec /i after the removal ended with $rc"
rc=$(msiexec /i "$REBUILT" TARVO_TEST_FAIL=1)
# Windows says 1603 (failed), Wine 1627 (function failed).
[ "$rc" = $((1603 & 255)) ] || [ "$rc" = $((1627 & 255)) ] ||
    fail "the failing upgrade ended with $rc, not 1603"
echo "a failed upgrade: $(tarvo_entries | wc -l) installed, rules: $(netsh_rules | tr '\n' ' ')"
expect_rules_of_installed "failed upgrade"
# Below Program Files the folders keep the rights they inherit.
expect_icacls_calls 0 "" "the whole run"
echo "[ figure ] MSI test under Wine after the prefix: $(($(now_ms) - T_START)) ms"
echo PASS
