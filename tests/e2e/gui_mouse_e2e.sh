#!/usr/bin/env bash
# The rows of tarvo-lister under the real mouse and keyboard (xdotool) as
# people use them, end to end, with a stand-in browser that logs each start
# and the selection read through AT-SPI:
#
# - a row opens only when the left button goes down and comes up on it: a
#   drag onto another row or onto the Find button (also with rows out of
#   sight below the list, 60 units) opens nothing, a
#   double-click opens once, a plain click once; a drag with the right button
#   copies nothing;
# - Ctrl+click and Shift+click change the selection and open nothing; Ctrl+A
#   selects every row;
# - typing the start of a MAC address (any case) moves to the first row whose
#   MAC starts so, and Enter opens that row.
#
# Every check runs and each that fails is listed at the end.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
LISTER=${2:?path to tarvo-lister}
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
. "$HERE/../support/atspi.sh"
lister_require_tools Xvfb xdotool xclip
atspi_require

rows_lan_up mouse
trap atspi_lister_cleanup EXIT

start_xvfb
atspi_start "$WORK/run" || fail "no accessibility bus"
LISTER_AT_BRIDGE=1 start_lister XDG_DATA_HOME="$WORK/xdg/data" XDG_CONFIG_HOME="$WORK/xdg/config"
find_once
[ "$ROWS_LAN_WANT" = "$(cat "$ROWS.sorted")" ] || { cat "$ROWS"; fail "the list does not hold the three units"; }
mapfile -t URLS < <(cut -f3 "$ROWS")
mapfile -t MACS < <(cut -f2 "$ROWS")
# Two rows with a page (A and B, top first) and one without (N).
A='' B='' N=''
for row in 0 1 2; do
    if [ -z "${URLS[$row]}" ]; then
        N=$row
    elif [ -z "$A" ]; then
        A=$row
    else
        B=$row
    fi
done
row_geometry
eval "$(xdotool getwindowgeometry --shell "$WIN")"
# The Find button: 8 px from the view's left, its top 62 px above the bottom.
FIND_X=$((X + 8 + 15))
FIND_Y=$((Y + HEIGHT - 62 + 8))

FAILED=()
check() { # LABEL WANT GOT
    if [ "$2" = "$3" ]; then
        echo "ok: $1: $3"
    else
        echo "FAILED: $1: expected $2, saw $3"
        FAILED+=("$1: expected $2, saw $3")
    fi
}

# The browser's starts since the step began, after a pause in which any
# start would have come.
BEFORE=0
started() { if [ -f "$BROWSER_LOG" ]; then wc -l <"$BROWSER_LOG"; else echo 0; fi; }
step() { BEFORE=$(started); }
opened() {
    sleep 1.5
    local now
    now=$(started)
    if [ "$now" = "$BEFORE" ]; then
        echo "nothing"
    else
        tail -n $((now - BEFORE)) "$BROWSER_LOG" | cut -d'|' -f2 | tr '\n' ' ' | sed 's/ $//'
    fi
}

# drag BUTTON X1 Y1 X2 Y2: down at the first point, moved in steps, up at the second.
drag() {
    local b=$1 x1=$2 y1=$3 x2=$4 y2=$5 i
    xdotool mousemove "$x1" "$y1" sleep 0.2 mousedown "$b"
    for i in 1 2 3 4 5; do
        xdotool mousemove $((x1 + (x2 - x1) * i / 5)) $((y1 + (y2 - y1) * i / 5)) sleep 0.05
    done
    xdotool sleep 0.1 mouseup "$b"
}

# The selected rows, read through AT-SPI, space-separated.
selected() {
    sleep 0.5
    atspi_tree dump --pid "$LISTER_PID" --rows 5 >"$WORK/sel.json" || fail "the program could not be read"
    "$ATSPI_READER" "$HERE/a11y_check.py" selected "$WORK/sel.json"
}

xdotool windowfocus --sync "$WIN"

# --- the left button -------------------------------------------------------------
step
drag 1 "$ROW_X" "$(row_y "$A")" "$ROW_X" "$(row_y "$B")"
check "drag from row $A onto row $B" nothing "$(opened)"

step
drag 1 "$ROW_X" "$(row_y "$A")" "$FIND_X" "$FIND_Y"
check "drag from row $A onto the Find button" nothing "$(opened)"
shown '^Search\.\.\.$' && check "the drag onto Find" "no search" "a search"

step
xdotool mousemove "$ROW_X" "$(row_y "$A")" sleep 0.2 click --repeat 2 --delay 80 1
check "double-click on row $A" "${URLS[$A]}" "$(opened)"

step
click 1 "$A"
check "click on row $A" "${URLS[$A]}" "$(opened)"

# --- the right button ------------------------------------------------------------
step
before=$(clipboard)
drag 3 "$ROW_X" "$(row_y "$A")" "$ROW_X" "$(row_y "$B")"
if wait_shown '^Copied$' 10; then
    check "right-button drag from row $A onto row $B" "nothing copied" "copied $(clipboard)"
    dismiss '^Copied$'
else
    check "right-button drag from row $A onto row $B" "nothing copied" \
        "$([ "$(clipboard)" = "$before" ] && echo "nothing copied" || echo "copied $(clipboard)")"
fi

# --- the selection ---------------------------------------------------------------
# with_key KEY ROW: a click on the row with the key held.
with_key() {
    xdotool keydown "$1" sleep 0.1
    click 1 "$2"
    xdotool sleep 0.1 keyup "$1"
}
rows_of() { printf '%s\n' "$@" | sort -n | tr '\n' ' ' | sed 's/ $//'; }

click 1 "$N"
check "click on row $N (no page)" "$N" "$(selected)"
step
with_key ctrl "$A"
check "Ctrl+click on row $A opens" nothing "$(opened)"
check "Ctrl+click on row $A selects" "$(rows_of "$N" "$A")" "$(selected)"
step
with_key ctrl "$B"
check "Ctrl+click on row $B opens" nothing "$(opened)"
check "Ctrl+click on row $B selects" "0 1 2" "$(selected)"

click 1 "$N"
step
with_key shift "$A"
check "Shift+click on row $A opens" nothing "$(opened)"
check "Shift+click on row $A selects" "$(seq "$((A < N ? A : N))" "$((A < N ? N : A))" | tr '\n' ' ' | sed 's/ $//')" "$(selected)"

click 1 "$N"
xdotool key ctrl+a
check "Ctrl+A selects" "0 1 2" "$(selected)"

# --- type-ahead by MAC address ------------------------------------------------------
# A pause ends the typed text; what is typed next starts anew.
type_ahead() { # TEXT
    sleep 1.5
    step
    xdotool type --delay 50 "$1"
    xdotool sleep 0.3 key Return
}
first_with() { # PREFIX: the first row whose MAC starts so, case aside
    local row
    for row in 0 1 2; do
        if [[ "${MACS[$row],,}" == "${1,,}"* ]]; then
            echo "$row"
            return
        fi
    done
}
for typed in "${MACS[$B],,}" 0012AB "${MACS[$A]:0:8}"; do
    type_ahead "$typed"
    check "\"$typed\" and Enter open" "${URLS[$(first_with "$typed")]}" "$(opened)"
done

# --- a longer list: below the list, over the Find button, the tree view
# has rows out of sight; a drag from the top row that ends there opens none.
sim_stop
sim_start --generate 60 --generate-kind 130 --subnet 10.201.1.0/24 --addresses 2
find_once
[ "$(wc -l <"$ROWS")" = 60 ] || fail "the list does not hold the 60 units"
xdotool windowfocus --sync "$WIN"
step
drag 1 "$ROW_X" "$(row_y 0)" "$FIND_X" "$FIND_Y"
check "drag from row 0 of 60 onto the Find button" nothing "$(opened)"

kill -0 "$LISTER_PID" 2>/dev/null || fail "tarvo-lister ended"
if [ "${#FAILED[@]}" -gt 0 ]; then
    fail "$(printf '%s; ' "${FAILED[@]}")"
fi
echo "PASS"
