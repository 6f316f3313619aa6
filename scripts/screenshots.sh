#!/usr/bin/env bash
# Takes the pictures in docs/ that the README and the AppStream metainfo show,
# from the real program under Xvfb with simulated units on a private pair of
# network namespaces. Rerun it whenever the windows change:
#
#   sudo scripts/screenshots.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]
#                       (BUILD_DIR: build, WINDOWS_BUILD_DIR: build-windows)
#
#   docs/main-window.png        the main window as it starts, empty
#   docs/main-window-units.png  the main window after a search
#   docs/search-dialog.png      the search dialog while it runs
#   docs/not-found.png          the report when no unit answered
#   docs/about.png              the About box
#   docs/windows-main-window.png the Windows program under Wine after a search,
#                               when the Windows build is there (its Wine test)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$SRC/build}" && pwd)
UNITSIM=$BUILD/bin/tarvo-unitsim
LISTER=$BUILD/bin/tarvo-lister
OUT=$SRC/docs
. "$SRC/tests/e2e/netns.sh"
net_require_root
. "$SRC/tests/e2e/lister.sh"
lister_require_tools Xvfb xdotool import

net_up shot
trap lister_cleanup EXIT
# One network keeps each search to one 7 s budget.
ip -n "$NS_S" addr del 10.201.2.1/24 dev s2
net_add_unit_addr 1 10
net_add_unit_addr 1 11
net_add_unit_addr 1 12
net_add_unit_addr 1 21

start_xvfb
start_lister

snap() { # WINDOW_NAME_REGEX FILE
    local w
    w=$(xdotool search --onlyvisible --name "$1" | head -n1)
    [ -n "$w" ] || fail "no window $1 to take"
    import -display "$DISPLAY" -window "$w" "$2"
    echo "took $2"
}

sleep 0.5
snap '^TARVO lister$' "$OUT/main-window.png"

# No units yet: the search ends in the not-found report.
press_find >/dev/null || fail "no search dialog"
sleep 1
snap '^Search\.\.\.$' "$OUT/search-dialog.png"
wait_shown '^Missing ' 200 || fail "no not-found report"
sleep 0.3
snap '^Missing ' "$OUT/not-found.png"
dismiss '^Missing '
wait_shown_gone '^Search\.\.\.$' || true

sim_start --unit 128,0012AB34CD56,0x0137,10.201.1.10 \
    --unit 130,0012AB34CD57,0x0201,10.201.1.11 \
    --unit 129,0012AB34CD58,0x0100,10.201.1.12 \
    --unit 128,A0B1C2D3E4F6,0x0136,10.201.1.21
find_once
sleep 0.5
snap '^TARVO lister$' "$OUT/main-window-units.png"

xdotool windowfocus --sync "$WIN"
xdotool key alt+h
sleep 0.3
xdotool key Return
wait_shown '^About TARVO lister$' 50 || fail "no About box"
sleep 0.3
snap '^About TARVO lister$' "$OUT/about.png"
dismiss '^About TARVO lister$'

SETUP=${2:-$SRC/build-windows}/tarvo-lister-1.0.0-win64-setup.exe
if [ -f "$SETUP" ]; then
    "$SRC/tests/windows/lister_wine_e2e.sh" "$UNITSIM" "$SETUP" \
        "$(dirname "$SETUP")/bin/listview_rows.exe" "$OUT/windows-main-window.png"
fi
