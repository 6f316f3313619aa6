#!/usr/bin/env bash
# Clicks on the rows of tarvo-lister end to end: the program runs in the search
# namespace of a small LAN of simulated units, on a virtual X display, and
# after a Find from the keyboard the rows are clicked with the real mouse
# (xdotool). A right click must put exactly that row's URL on the clipboard,
# read back from outside with xclip; a left click must open exactly that URL
# in a stand-in browser, installed through the XDG settings, which records
# the arguments it was started with. Rows without URL, and the space below
# the last row, must do nothing.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
LISTER=${2:?path to tarvo-lister}
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
lister_require_tools Xvfb xdotool xclip

rows_lan_up act

start_xvfb
start_lister XDG_DATA_HOME="$WORK/xdg/data" XDG_CONFIG_HOME="$WORK/xdg/config"

find_once
[ "$ROWS_LAN_WANT" = "$(cat "$ROWS.sorted")" ] || { cat "$ROWS"; fail "the list does not hold the three units"; }
# The URL of each row, top to bottom, in the order the units answered.
mapfile -t URLS < <(cut -f3 "$ROWS")

row_geometry

expected_launches=()
for row in 0 1 2; do
    url=${URLS[$row]}
    if [ -n "$url" ]; then
        click 3 "$row"
        wait_shown '^Copied$' 50 || fail "no box \"Copied\" after a right click on row $row"
        got=$(clipboard)
        [ "$got" = "$url" ] || fail "row $row: the clipboard holds '$got', not '$url'"
        dismiss '^Copied$'
        # Still there after the box has gone.
        [ "$(clipboard)" = "$url" ] || fail "row $row: the clipboard lost the URL"
        echo "right click on row $row: copied $url"

        click 1 "$row"
        expected_launches+=("1|$url")
        for _ in $(seq 1 100); do
            [ "$(wc -l <"$BROWSER_LOG" 2>/dev/null || echo 0)" -ge "${#expected_launches[@]}" ] && break
            sleep 0.05
        done
        echo "left click on row $row: browser started with '$(tail -n1 "$BROWSER_LOG" 2>/dev/null)'"
    else
        # No URL: neither button does anything.
        before=$(clipboard)
        click 3 "$row"
        click 1 "$row"
        ! wait_shown '^(Copied|Error)$' 10 || fail "a box came after a click on row $row without URL"
        [ "$(clipboard)" = "$before" ] || fail "a click on row $row without URL changed the clipboard"
        echo "clicks on row $row without URL: nothing"
    fi
done

# Below the last row.
before=$(clipboard)
click 3 4
click 1 4
! wait_shown '^(Copied|Error)$' 10 || fail "a box came after a click below the rows"
[ "$(clipboard)" = "$before" ] || fail "a click below the rows changed the clipboard"

# Every left click on a row with URL started the browser once, with exactly
# that URL as its one argument, and no other click started it.
sleep 0.5
want=$(printf '%s\n' "${expected_launches[@]}")
[ "$want" = "$(cat "$BROWSER_LOG" 2>/dev/null)" ] ||
    fail "the browser was started with other URLs than the rows' (expected: $want)"

kill -0 "$LISTER_PID" 2>/dev/null || fail "tarvo-lister ended"
echo "PASS"
