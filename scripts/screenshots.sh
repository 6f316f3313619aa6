#!/usr/bin/env bash
# Takes the pictures in docs/ that the README and the AppStream metainfo show,
# from the real program under Xvfb with simulated units on a private pair of
# network namespaces. Rerun it whenever the windows change:
#
#   sudo scripts/screenshots.sh [--language LL] [BUILD_DIR [WINDOWS_BUILD_DIR]]
#                       (BUILD_DIR: build, WINDOWS_BUILD_DIR: build-windows)
#
#   docs/main-window.png        the main window as it starts, empty
#   docs/main-window-units.png  the main window after a search
#   docs/search-dialog.png      the search dialog while it runs
#   docs/not-found.png          the report when no unit answered
#   docs/about.png              the About box
#   docs/windows-main-window.png the Windows program under Wine after a search,
#                               when the Windows build is there (its Wine test)
#
# With --language LL (a catalog of po/LINGUAS, or en) the program runs in that
# language and the four pictures after a search, of the search dialog, of the
# report and of About go to docs/languages/LL/ instead.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
LL=
if [ "${1:-}" = --language ]; then
    LL=$2
    shift 2
fi
BUILD=$(cd "${1:-$SRC/build}" && pwd)
UNITSIM=$BUILD/bin/tarvo-unitsim
LISTER=$BUILD/bin/tarvo-lister
OUT=$SRC/docs
LANGUAGE_ENV=()
if [ -n "$LL" ]; then
    OUT=$SRC/docs/languages/$LL
    mkdir -p "$OUT"
    LANGUAGE_ENV=(LANGUAGE="$LL" LANG=C.UTF-8)
fi

# A text of the program in the language it runs in, from the build's catalog.
tr_text() {
    python3 - "$BUILD/share/locale" "${LL:-en}" "$1" <<'PY'
import gettext, sys
t = gettext.translation("tarvo-lister", sys.argv[1], languages=[sys.argv[2]], fallback=True)
print(t.gettext(sys.argv[3]))
PY
}
# The same as a whole-name pattern for the window finders.
tr_name() {
    printf '^%s$' "$(tr_text "$1" | sed 's/[][\\.^$*+?(){}|]/\\&/g')"
}
# The letter a menu's label marks with "&", lower case.
tr_mnemonic() {
    tr_text "$1" | sed -n 's/.*&\(.\).*/\1/p' | tr '[:upper:]' '[:lower:]'
}
SEARCH_NAME=$(tr_name "Search...")
MISSING_NAME=$(tr_name "Missing TARVO-G20A and TARVO-57L.")
ABOUT_NAME=$(tr_name "About TARVO lister")
. "$SRC/tests/e2e/netns.sh"
net_require_root
. "$SRC/tests/e2e/lister.sh"
lister_require_tools Xvfb xdotool import xprop

# xdotool reads no window name that is not Latin-1, so the windows are found
# by the program's id and their names read as UTF-8, for every language alike.
exact_windows() {
    local w name
    for w in $(xdotool search --onlyvisible --pid "$LISTER_PID" 2>/dev/null); do
        name=$(LC_ALL=C.UTF-8 xprop -id "$w" _NET_WM_NAME 2>/dev/null |
            sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
        printf '%s\n' "$name" | grep -qE -- "$1" && echo "$w"
    done
    return 0
}

net_up shot
trap lister_cleanup EXIT
# One network keeps each search to one 7 s budget.
ip -n "$NS_S" addr del 10.201.2.1/24 dev s2
net_add_unit_addr 1 10
net_add_unit_addr 1 11
net_add_unit_addr 1 12
net_add_unit_addr 1 21

start_xvfb
start_lister "${LANGUAGE_ENV[@]}"

snap() { # WINDOW_NAME_REGEX FILE
    local w
    w=$(exact_windows "$1" | head -n1)
    [ -n "$w" ] || fail "no window $1 to take"
    import -display "$DISPLAY" -window "$w" "$2"
    echo "took $2"
}

# The Find button, 50 pixels above the window's bottom edge in every language.
click_find() {
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    xdotool mousemove "$((X + 20))" "$((Y + HEIGHT - 50))" sleep 0.1 click 1
    wait_shown "$SEARCH_NAME" 50
}

sleep 0.5
[ -n "$LL" ] || snap '^TARVO lister$' "$OUT/main-window.png"

# No units yet: the search ends in the not-found report.
click_find || fail "no search dialog"
sleep 1
snap "$SEARCH_NAME" "$OUT/search-dialog.png"
wait_shown "$MISSING_NAME" 200 || fail "no not-found report"
sleep 0.3
snap "$MISSING_NAME" "$OUT/not-found.png"
dismiss "$MISSING_NAME"
wait_shown_gone "$SEARCH_NAME" || true

sim_start --unit 128,0012AB34CD56,0x0137,10.201.1.10 \
    --unit 130,0012AB34CD57,0x0201,10.201.1.11 \
    --unit 129,0012AB34CD58,0x0100,10.201.1.12 \
    --unit 128,A0B1C2D3E4F6,0x0136,10.201.1.21
click_find || fail "no search dialog"
wait_shown_gone "$SEARCH_NAME" || fail "the search dialog did not close by itself"
sleep 0.5
snap '^TARVO lister$' "$OUT/main-window-units.png"

xdotool windowfocus --sync "$WIN"
xdotool key "alt+$(tr_mnemonic "&Help")"
sleep 0.3
xdotool key Return
wait_shown "$ABOUT_NAME" 50 || fail "no About box"
sleep 0.3
snap "$ABOUT_NAME" "$OUT/about.png"
dismiss "$ABOUT_NAME"

[ -z "$LL" ] || exit 0
SETUP=${2:-$SRC/build-windows}/tarvo-lister-1.0.0-win64-setup.exe
if [ -f "$SETUP" ]; then
    "$SRC/tests/windows/lister_wine_e2e.sh" "$UNITSIM" "$SETUP" \
        "$(dirname "$SETUP")/bin/listview_rows.exe" "$OUT/windows-main-window.png"
fi
