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

row_click() { click "$2" "$1"; } # ROW BUTTON
for row in 0 1 2; do
    check_row_clicks "row $row" "${URLS[$row]}" row_click "$row"
done

# Below the last row there is no URL either.
check_row_clicks "the space below the rows" "" row_click 4

# Every left click on a row with URL started the browser once, with exactly
# that URL as its one argument, and no other click started it.
expect_launches 0.5

kill -0 "$LISTER_PID" 2>/dev/null || fail "tarvo-lister ended"
echo "PASS"
