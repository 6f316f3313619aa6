#!/usr/bin/env bash
# tarvo-lister as a screen reader reads it, end to end: the program runs in
# the search namespace of a small LAN of simulated units, on a virtual X
# display, with a session D-Bus and the accessibility bus (AT-SPI) and GTK's
# bridge on, and everything is read through AT-SPI (tests/support/
# atspi_tree.py), as Orca reads it:
#
# - the device list is a table named "TARVO units" with the four headings;
# - Find pressed through AT-SPI's action (as switch-access tools and some
#   readers press buttons): the search dialog is read while the search runs,
#   as a dialog, and its rows then equal what tarvo-find --json lists for the
#   same units; the first row has the keyboard focus;
# - a header click sorts the rows read (the mouse, then AT-SPI's action);
# - Tab reaches Find and the list;
# - no focusable control of the main window, the search dialog, the "Copied"
#   box, the About box and the not-found report is without a name; About
#   closes with Escape;
# - with no unit, the not-found report is read as a dialog with its texts,
#   and its button pressed through AT-SPI closes it.
#
# How long the dialog took to be read after the press is printed as a figure.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
LISTER=${2:?path to tarvo-lister}
FIND=${3:?path to tarvo-find}
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
. "$HERE/../support/atspi.sh"
lister_require_tools Xvfb xdotool xclip
atspi_require

CHECK=("$ATSPI_READER" "$HERE/a11y_check.py")
# The search dialog must be read long before its 7 s budget is over.
READ_LIMIT_MS=5000

rows_lan_up a11y
trap atspi_lister_cleanup EXIT

# The same units as tarvo-find lists them, before the program holds the port.
ip netns exec "$NS_S" "$FIND" --json >"$WORK/find.json" || fail "tarvo-find found nothing"
WANT=$("${CHECK[@]}" rows "$WORK/find.json" | sort)

start_xvfb
atspi_start "$WORK/run" || fail "no accessibility bus"
# A screen reader, connected all along, as a user's would be.
atspi_listen "$WORK/events.log"
LISTER_AT_BRIDGE=1 start_lister XDG_DATA_HOME="$WORK/xdg/data" XDG_CONFIG_HOME="$WORK/xdg/config"

# read NAME [ARGS...]: the program's whole tree into $WORK/NAME.json.
read_tree() {
    local name=$1
    shift
    atspi_tree dump --pid "$LISTER_PID" --rows 20 "$@" >"$WORK/$name.json" ||
        fail "the program could not be read through AT-SPI: $(cat "$WORK/$name.json")"
}
# check NAME FILE [ARGS...]: one check of a11y_check.py; what it printed is
# left in CHECKED.
check() {
    local rc=0
    CHECKED=$("${CHECK[@]}" "$@") || rc=$?
    [ "$rc" = 0 ] || fail "$CHECKED"
}

# --- the main window, before any search ------------------------------------
read_tree start
check table "$WORK/start.json"
check unnamed "$WORK/start.json"
echo "main window: the list is a table named \"TARVO units\" with its four headings"

# Tab reaches Find and the list.
xdotool windowfocus --sync "$WIN"
reached=
for tab in 1 2 3 4 5 6; do
    xdotool key Tab
    sleep 0.2
    read_tree tab
    focused=$("${CHECK[@]}" focused "$WORK/tab.json" || true)
    echo "Tab $tab: $focused"
    case "$focused" in
        "push button"$'\t'Find) reached+=F ;;
        table*) reached+=T ;;
    esac
done
[[ "$reached" == *F* && "$reached" == *T* ]] || fail "Tab did not reach both Find and the list"

# --- Find pressed through AT-SPI ----------------------------------------------
press_find_atspi() { # NAME: the dialog read after the press, into $WORK/NAME.json
    atspi_tree press --pid "$LISTER_PID" --role "push button" --name Find \
        --then-role '*' --then-name 'Search...' --timeout 30 >"$WORK/$1.json" ||
        fail "the search dialog was not read after Find was pressed through AT-SPI: $(cat "$WORK/$1.json")"
    local ms
    ms=$("$ATSPI_READER" -c 'import json,sys; print(round(json.load(sys.stdin)["seconds"]*1000))' \
        <"$WORK/$1.json")
    echo "[ figure ] search dialog read through AT-SPI $ms ms after Find was pressed through it"
    [ "$ms" -le "$READ_LIMIT_MS" ] || fail "the search dialog was read only after $ms ms"
    "$ATSPI_READER" -c '
import json, sys
def walk(n):
    yield n
    for c in n.get("children", []):
        yield from walk(c)
node = json.load(sys.stdin)["node"]
print("read as a " + node["role"] + ":", " | ".join(
    n.get("text") or n["name"] for n in walk(node) if n["role"] in ("label", "push button")))
' <"$WORK/$1.json"
}

rm -f "$ROWS"
press_find_atspi searching
read_tree searching-window
check window "$WORK/searching-window.json" dialog 'Search...'
check unnamed "$WORK/searching-window.json"
wait_dialog_gone >/dev/null || fail "the search dialog did not close by itself"
for _ in $(seq 1 200); do
    [ -f "$ROWS" ] && break
    sleep 0.02
done

# --- the rows, as a reader reads them --------------------------------------------
read_tree found
check table "$WORK/found.json"
GOT=$CHECKED
[ "$WANT" = "$(sort <<<"$GOT")" ] ||
    fail "the table's rows are not tarvo-find's (read: $GOT; tarvo-find: $WANT)"
[ "$GOT" = "$(cat "$ROWS")" ] || fail "the table's rows are not in the list's order"
echo "rows read: $(wc -l <<<"$GOT"), equal to tarvo-find --json"
"${CHECK[@]}" focused "$WORK/found.json" | grep -q $'^table cell\trow 0$' ||
    fail "after Find the first row does not have the keyboard focus"
check unnamed "$WORK/found.json"

# A header click sorts: "MAC address" ascending with the mouse, then
# descending through AT-SPI's action on the same header.
macs() {
    check table "$WORK/$1.json"
    cut -f2 <<<"$CHECKED"
}
xdotool windowfocus --sync "$WIN"
eval "$(xdotool getwindowgeometry --shell "$WIN")"
xdotool mousemove $((X + 9 + 100 + 40)) $((Y + 25 + 4 + 12)) click 1
sleep 0.3
read_tree sorted
[ "$(macs sorted)" = "$(sort <<<"$(macs found)")" ] ||
    fail "a click on \"MAC address\" did not sort the rows read: $(macs sorted | tr '\n' ' ')"
atspi_tree press --pid "$LISTER_PID" --header 1 >/dev/null || fail "the header could not be pressed"
sleep 0.3
read_tree reversed
[ "$(macs reversed)" = "$(sort -r <<<"$(macs found)")" ] ||
    fail "\"MAC address\" pressed through AT-SPI did not reverse the rows read: $(macs reversed | tr '\n' ' ')"
echo "header clicks: rows read in the new order ($(macs reversed | tr '\n' ' '))"

# --- the boxes ---------------------------------------------------------------------
# Right click on the first row that has a URL: "Copied".
row_geometry
check table "$WORK/reversed.json"
for row in 0 1 2; do
    [ -n "$(sed -n "$((row + 1))p" <<<"$CHECKED" | cut -f3)" ] && break
done
click 3 "$row"
wait_shown '^Copied$' 50 || fail "no box \"Copied\" after a right click"
read_tree copied
check unnamed "$WORK/copied.json"
# GTK names a message box after its kind, not after its caption.
check window "$WORK/copied.json" alert '*'
echo "the \"Copied\" box: an alert, every control named, reads: $(tr '\n' '|' <<<"$CHECKED")"
dismiss '^Copied$'

# About, from the keyboard; Escape closes it.
xdotool windowfocus --sync "$WIN"
xdotool key alt+h
sleep 0.3
xdotool key a
wait_shown '^About TARVO lister$' 50 || fail "no About box"
read_tree about
check window "$WORK/about.json" dialog 'About TARVO lister'
check unnamed "$WORK/about.json"
xdotool windowfocus --sync "$(exact_windows '^About TARVO lister$' | head -n1)"
xdotool key Escape
wait_shown_gone '^About TARVO lister$' || fail "Escape did not close the About box"
echo "About: a dialog, every control named, closed by Escape"

# About chosen through its menu item's AT-SPI action: the box is read while it
# is open, and its OK pressed through AT-SPI closes it.
atspi_tree press --pid "$LISTER_PID" --role "menu item" --name 'About TARVO lister...' \
    --then-role dialog --then-name 'About TARVO lister' --timeout 30 >"$WORK/about-atspi.json" ||
    fail "the About box was not read after its menu item's AT-SPI action: $(cat "$WORK/about-atspi.json")"
read_tree about-atspi-window
check window "$WORK/about-atspi-window.json" dialog 'About TARVO lister'
grep -qxF 'TARVO lister Version 1.0' <<<"$CHECKED" ||
    fail "the About box's version line was not read (read: $CHECKED)"
atspi_tree press --pid "$LISTER_PID" --role "push button" --name OK >/dev/null ||
    fail "OK could not be pressed through AT-SPI"
wait_shown_gone '^About TARVO lister$' || fail "OK pressed through AT-SPI did not close the About box"
echo "About through AT-SPI's action: read while open ($(tr '\n' '|' <<<"$CHECKED")), closed through AT-SPI"

# --- no unit: the not-found report -------------------------------------------------
sim_stop
press_find_atspi not-found-searching
atspi_tree wait --pid "$LISTER_PID" --role '*' --name 'Missing TARVO-G20A and TARVO-57L.' \
    --timeout 30 >"$WORK/report.json" || fail "the not-found report was not read"
read_tree not-found
check window "$WORK/not-found.json" dialog 'Missing TARVO-G20A and TARVO-57L.'
TEXTS=$CHECKED
grep -qxF 'TARVO-G20A and TARVO-57L is not found. Please check these connection.' <<<"$TEXTS" ||
    fail "the not-found report's text was not read (read: $TEXTS)"
grep -qxF 'Push the button to return the previous window.' <<<"$TEXTS" ||
    fail "the not-found report's second line was not read (read: $TEXTS)"
check unnamed "$WORK/not-found.json"
atspi_tree press --pid "$LISTER_PID" --role "push button" --name Return >/dev/null ||
    fail "Return could not be pressed through AT-SPI"
wait_shown_gone '^Missing ' || fail "Return pressed through AT-SPI did not close the report"
echo "not-found report: a dialog, its texts read, closed through AT-SPI"

kill -0 "$LISTER_PID" 2>/dev/null || fail "tarvo-lister ended"
echo "PASS"
