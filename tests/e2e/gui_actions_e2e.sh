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
for tool in Xvfb xdotool xclip; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
        exit $E2E_SKIP
    fi
done

WORK=$(mktemp -d)
XVFB_PID=
LISTER_PID=
stop_pid() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}
cleanup() {
    stop_pid "$LISTER_PID"
    stop_pid "$XVFB_PID"
    sim_stop || true
    net_down
    rm -rf "$WORK"
}
fail() {
    echo "FAIL: $*"
    echo "--- tarvo-lister's output:"
    cat "$WORK/lister.log" 2>/dev/null || true
    echo "--- stand-in browser's launches:"
    cat "$BROWSER_LOG" 2>/dev/null || true
    exit 1
}

# One network is enough, and keeps the search to one 7 s budget.
net_up act
trap cleanup EXIT
ip -n "$NS_S" addr del 10.201.2.1/24 dev s2
net_add_unit_addr 1 10
net_add_unit_addr 1 11
net_add_unit_addr 1 21
sim_start --unit 128,0012AB34CD56,0x0137,10.201.1.10 \
    --unit 130,0012AB34CD57,0x0201,10.201.1.11 \
    --unit 128,A0B1C2D3E4F6,0x0136,10.201.1.21

# The stand-in browser: the default handler of http URLs for this run only.
BROWSER_LOG="$WORK/browser.log"
mkdir -p "$WORK/xdg/data/applications" "$WORK/xdg/config"
cat >"$WORK/recorder" <<EOF
#!/bin/sh
printf '%s|%s\n' "\$#" "\$1" >>'$BROWSER_LOG'
EOF
chmod 755 "$WORK/recorder"
cat >"$WORK/xdg/data/applications/tarvo-recorder.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Recorder
NoDisplay=true
Exec=$WORK/recorder %u
MimeType=x-scheme-handler/http;
EOF
cat >"$WORK/xdg/config/mimeapps.list" <<EOF
[Default Applications]
x-scheme-handler/http=tarvo-recorder.desktop
EOF

# The X server runs outside the namespaces; the program reaches it through
# the socket file in /tmp/.X11-unix.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 1 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.05
done
[ -s "$WORK/display" ] || { cat "$WORK/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$WORK/display")"

mkdir -p "$WORK/home" "$WORK/run"
chmod 700 "$WORK/run"
ROWS="$WORK/rows.txt"
ip netns exec "$NS_S" env HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" DISPLAY="$DISPLAY" \
    XDG_DATA_HOME="$WORK/xdg/data" XDG_CONFIG_HOME="$WORK/xdg/config" \
    GDK_BACKEND=x11 NO_AT_BRIDGE=1 TARVO_LISTER_DUMP_ROWS="$ROWS" \
    "$LISTER" >"$WORK/lister.log" 2>&1 &
LISTER_PID=$!

WIN=
for _ in $(seq 1 200); do
    WIN=$(xdotool search --onlyvisible --name '^TARVO lister$' 2>/dev/null | head -n1) || true
    [ -n "$WIN" ] && break
    kill -0 "$LISTER_PID" 2>/dev/null || fail "tarvo-lister ended at start-up"
    sleep 0.05
done
[ -n "$WIN" ] || fail "no main window"

shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# File > Find from the keyboard; waits until the search dialog has come and gone.
press_find() {
    local try i
    for try in 1 2 3; do
        xdotool windowfocus --sync "$WIN"
        xdotool key alt+f
        sleep 0.3
        xdotool key i
        for i in $(seq 1 100); do
            shown '^Search\.\.\.$' && break
            sleep 0.02
        done
        shown '^Search\.\.\.$' && break
        # The menu may have missed the key: close it and try again.
        xdotool key Escape
    done
    shown '^Search\.\.\.$' || fail "the search dialog did not appear after File > Find"
    for i in $(seq 1 1200); do
        shown '^Missing ' && fail "the units were not found"
        shown '^Search\.\.\.$' || return 0
        sleep 0.02
    done
    fail "the search dialog did not close"
}

press_find
for _ in $(seq 1 200); do
    [ -f "$ROWS" ] && break
    sleep 0.02
done
[ -f "$ROWS" ] || fail "no rows were written after Find"
T=$'\t'
want=$(sort <<EOF
TARVO-G20A${T}0012AB34CD56${T}http://10.201.1.10/ek2km/login?guid=ON${T}1.37
TARVO-57L${T}0012AB34CD57${T}http://10.201.1.11/w390z/login?guid=ON${T}2.01
TARVO-G20A${T}A0B1C2D3E4F6${T}${T}1.36
EOF
)
[ "$want" = "$(sort "$ROWS")" ] || { cat "$ROWS"; fail "the list does not hold the three units"; }
# The URL of each row, top to bottom, in the order the units answered.
mapfile -t URLS < <(cut -f3 "$ROWS")

# Where rows stand on the screen: the frame's client area starts below the
# menu bar (25 px), the list's inside at 9, 4 in it, the rows below the
# header (26 px), 23 px apart. Measured under Xvfb with Debian's GTK theme.
eval "$(xdotool getwindowgeometry --shell "$WIN")"
ROW_X=$((X + 40))
row_y() { echo $((Y + 25 + 4 + 26 + 23 * $1 + 11)); }

# No --sync: it waits for a move, and there is none when the mouse already
# stands there from the click before.
click() { # BUTTON ROW
    xdotool mousemove "$ROW_X" "$(row_y "$2")" sleep 0.1 click "$1"
}

# Waits up to $2 tenths of a second for a window named $1.
wait_shown() {
    local i
    for i in $(seq 1 "$2"); do
        shown "$1" && return 0
        sleep 0.1
    done
    return 1
}

dismiss() { # NAME
    local box
    box=$(xdotool search --onlyvisible --name "$1" | head -n1)
    xdotool windowfocus --sync "$box"
    xdotool key Return
    wait_shown_gone "$1" || fail "the box $1 did not close"
}
wait_shown_gone() {
    local i
    for i in $(seq 1 50); do
        shown "$1" || return 0
        sleep 0.1
    done
    return 1
}

# The clipboard as other programs see it, while tarvo-lister holds it.
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }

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
