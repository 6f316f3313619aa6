#!/usr/bin/env bash
# The rows of tarvo-lister handed on, end to end: after a Find in the search
# namespace of a small LAN of simulated units, Shift+End selects every row
# from the first, Ctrl+C copies them and the clipboard, read with xclip, must
# hold exactly the list's rows; File > Save List As, typed into the real file
# dialog, must write exactly what `tarvo-find --csv` prints for the same
# units, in the list's order, and ask before it overwrites the file.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
LISTER=${2:?path to tarvo-lister}
FIND=${3:?path to tarvo-find}
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
lister_require_tools Xvfb xdotool xclip

rows_lan_up rows
ip netns exec "$NS_S" "$FIND" --csv >"$WORK/find.csv" || fail "tarvo-find --csv failed"
[ "$(wc -l <"$WORK/find.csv")" = 4 ] || { cat "$WORK/find.csv"; fail "tarvo-find did not list the three units"; }

start_xvfb
start_lister
find_once
[ "$ROWS_LAN_WANT" = "$(cat "$ROWS.sorted")" ] || { cat "$ROWS"; fail "the list does not hold the three units"; }

# The first row has the keyboard and is selected; Shift+End takes the rest.
xdotool windowfocus --sync "$WIN"
xdotool key shift+End
sleep 0.3
xdotool key ctrl+c
wait_shown '^Copied$' 50 || fail "no box \"Copied\" after Ctrl+C"
dismiss '^Copied$'
[ "$(clipboard)" = "$(cat "$ROWS")" ] || {
    echo "--- clipboard:"; clipboard; fail "the clipboard does not hold the list's rows"
}
# tarvo-find's rows in the list's order, as the list shows them.
for mac in $(cut -f2 "$ROWS"); do grep ",$mac," "$WORK/find.csv"; done >"$WORK/find.ordered"
[ "$(clipboard)" = "$(awk -F, -v OFS='\t' '{print $1, $2, $4, $5}' "$WORK/find.ordered")" ] ||
    fail "the copied rows differ from tarvo-find's"
echo "Ctrl+C: the three rows, as tarvo-find lists them"

# save_as PATH: File > Save List As, the path typed into the dialog's name.
save_as() {
    xdotool windowfocus --sync "$WIN"
    xdotool key alt+f
    sleep 0.3
    xdotool key a
    wait_shown '^Save List As$' 50 || fail "no dialog \"Save List As\""
    local dlg
    dlg=$(exact_windows '^Save List As$' | head -n1)
    xdotool windowfocus --sync "$dlg"
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
}

mkdir "$WORK/out"
save_as "$WORK/out/units.csv"
wait_shown_gone '^Save List As$' || fail "the dialog did not close"
for _ in $(seq 1 50); do [ -f "$WORK/out/units.csv" ] && break; sleep 0.1; done
{ head -n1 "$WORK/find.csv"; cat "$WORK/find.ordered"; } >"$WORK/want.csv"
cmp "$WORK/out/units.csv" "$WORK/want.csv" || { cat "$WORK/out/units.csv"; fail "the saved file is not tarvo-find's CSV"; }
[ "$(ls -A "$WORK/out")" = units.csv ] || fail "more than the file was left: $(ls -A "$WORK/out")"
echo "Save List As: tarvo-find's CSV, in the list's order"

# Saving over it asks first: a box with no title comes, and the file stays
# as it was until it is answered.
unnamed_windows() {
    local w
    for w in $(xdotool search --onlyvisible --class '.' 2>/dev/null); do
        [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && echo "$w"
    done
    return 0
}
echo old >"$WORK/out/units.csv"
save_as "$WORK/out/units.csv"
for _ in $(seq 1 50); do [ -n "$(unnamed_windows)" ] && break; sleep 0.1; done
[ -n "$(unnamed_windows)" ] || fail "no question before the file was replaced"
[ "$(cat "$WORK/out/units.csv")" = old ] || fail "the file was replaced before the question was answered"
xdotool key Return
wait_shown_gone '^Save List As$' || fail "the dialog did not close after the answer"
for _ in $(seq 1 50); do cmp -s "$WORK/out/units.csv" "$WORK/want.csv" && break; sleep 0.1; done
cmp "$WORK/out/units.csv" "$WORK/want.csv" || fail "the file was not replaced after the answer"
echo "overwrite: asked first, replaced after the answer"
echo PASS
