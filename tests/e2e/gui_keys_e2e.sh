#!/usr/bin/env bash
# The rows of tarvo-lister from the keyboard alone, end to end: Find is
# reached with Tab and pressed with Space, the rows are walked with the
# arrow keys, Enter must open exactly the focused row's URL in a stand-in
# browser (as a left click does), and the context-menu key and Shift+F10 must
# put exactly its URL on the clipboard with the box "Copied" (as a right
# click does). A row without URL does nothing. The program runs once more at
# a doubled scale (GDK_SCALE=2): its window must be twice the size in screen
# pixels and Enter must still open the focused row.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
LISTER=${2:?path to tarvo-lister}
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
lister_require_tools Xvfb xdotool xclip

rows_lan_up keys

# Room for the window at twice the scale.
start_xvfb 2560x2048x24

# Find with the keyboard: Space, and Tab to the next control until Space
# has pressed the button. Prints how many Tabs it took.
keyboard_find() {
    rm -f "$ROWS"
    xdotool windowfocus --sync "$WIN"
    sleep 0.3
    local tabs
    for tabs in 0 1 2 3; do
        xdotool key space
        wait_shown '^Search\.\.\.$' 10 && break
        [ "$tabs" != 3 ] || fail "Space and Tab never reached the Find button"
        xdotool key Tab
    done
    echo "Find pressed with Space after $tabs Tab(s)"
    wait_dialog_gone >/dev/null || fail "the search dialog did not close by itself"
    for _ in $(seq 1 200); do
        [ -f "$ROWS" ] && break
        sleep 0.02
    done
    [ -f "$ROWS" ] || fail "no rows were written after Find"
    mapfile -t URLS < <(cut -f3 "$ROWS")
    [ "${#URLS[@]}" = 3 ] || fail "the list does not hold the three units"
}

# Keys to the program's focused window, one at a time.
keys() {
    local k
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.15
    done
}

start_lister XDG_DATA_HOME="$WORK/xdg/data" XDG_CONFIG_HOME="$WORK/xdg/config"
eval "$(xdotool getwindowgeometry --shell "$WIN")"
W1=$WIDTH H1=$HEIGHT
keyboard_find
# A Find that listed rows leaves the keyboard on the first row.
for row in 0 1 2; do
    [ "$row" = 0 ] || keys Down
    url=${URLS[$row]}
    for copy_key in Menu shift+F10; do
        before=$(clipboard)
        keys "$copy_key"
        if [ -n "$url" ]; then
            wait_shown '^Copied$' 50 || fail "no box \"Copied\" after $copy_key on row $row"
            got=$(clipboard)
            [ "$got" = "$url" ] || fail "row $row, $copy_key: the clipboard holds '$got', not '$url'"
            dismiss '^Copied$'
            # The box gives the focus back to the list, on the same row.
            xdotool windowfocus --sync "$WIN"
            sleep 0.2
            echo "$copy_key on row $row: copied $url"
        else
            ! wait_shown '^(Copied|Error)$' 10 || fail "a box came after $copy_key on row $row without URL"
            [ "$(clipboard)" = "$before" ] || fail "$copy_key on row $row without URL changed the clipboard"
            echo "$copy_key on row $row without URL: nothing"
        fi
    done
    keys Return
    if [ -n "$url" ]; then
        EXPECTED_LAUNCHES+=("1|$url")
        wait_launches "${#EXPECTED_LAUNCHES[@]}" || fail "Enter on row $row started no browser"
        echo "Enter on row $row: browser started with '$(tail -n1 "$BROWSER_LOG")'"
    else
        sleep 0.5
    fi
done
expect_launches 0.5
# The keys stayed with the list: the menus were never opened by them.
kill -0 "$LISTER_PID" 2>/dev/null || fail "tarvo-lister ended"
stop_pid "$LISTER_PID"
LISTER_PID=

# Twice the scale: GTK measures in logical pixels, so the window, its columns
# and its dialogs grow with the screen.
rm -f "$BROWSER_LOG"
start_lister GDK_SCALE=2 XDG_DATA_HOME="$WORK/xdg/data" XDG_CONFIG_HOME="$WORK/xdg/config"
eval "$(xdotool getwindowgeometry --shell "$WIN")"
echo "window at scale 1: ${W1}x${H1}, at scale 2: ${WIDTH}x${HEIGHT}"
[ "$WIDTH" = $((2 * W1)) ] && [ "$HEIGHT" = $((2 * H1)) ] ||
    fail "at GDK_SCALE=2 the window is ${WIDTH}x${HEIGHT}, not twice ${W1}x${H1}"
keyboard_find
keys Return
wait_launches 1 || fail "at scale 2, Enter on the first row started no browser"
[ "1|${URLS[0]}" = "$(cat "$BROWSER_LOG")" ] || fail "at scale 2, Enter opened '$(cat "$BROWSER_LOG")'"
echo "scale 2: Enter on row 0 opened ${URLS[0]}"
echo "PASS"
