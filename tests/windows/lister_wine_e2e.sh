#!/usr/bin/env bash
# The Windows desktop program end to end under Wine, on a virtual X display,
# in the search namespace of a small LAN of simulated units (the Linux
# tarvo-unitsim on the far side):
#   - the installer runs silently (/S) and puts the program, tarvo-find.exe,
#     the uninstaller, a Start-menu shortcut and the uninstall entry in place;
#   - the installed program carries its version block and manifest;
#   - it starts with its caption, File > Find shows the search dialog for its
#     budget, and the list view holds the units (read from the list view
#     itself by listview_rows.exe, through the list view's messages);
#   - a right click on a row copies exactly its URL (read with xclip from
#     outside, through Wine's clipboard bridge), a left click opens exactly
#     that URL through the Windows shell, which Wine hands to the XDG default
#     browser: the test's recorder; Enter and the context-menu key do the
#     same on the row with the keyboard focus;
#   - File > Exit ends it, and the silent uninstaller removes it all.
#
# Usage: lister_wine_e2e.sh TARVO-UNITSIM SETUP.EXE LISTVIEW_ROWS.EXE [SCREENSHOT.png]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to the Linux tarvo-unitsim}
SETUP=${2:?path to the installer}
LISTVIEW_ROWS=${3:?path to listview_rows.exe}
SCREENSHOT=${4:-}
. "$HERE/../e2e/netns.sh"
net_require_root
. "$HERE/../e2e/lister.sh"
lister_require_tools Xvfb xdotool xclip wrestool
WINE=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null || true)
WINESERVER=$(command -v wineserver || ls /usr/lib/wine/wineserver 2>/dev/null || echo true)
[ -n "$WINE" ] || { echo "SKIP: Wine is not installed (scripts/deps.sh --test installs it)"; exit $E2E_SKIP; }

rows_lan_up wine
PREFIX="$WORK/wine"
wine_cleanup() {
    # Wine's server and its helpers live in the namespace with the prefix.
    WINEPREFIX="$PREFIX" "$WINESERVER" -k 2>/dev/null || true
    lister_cleanup
}
trap wine_cleanup EXIT
start_xvfb

# Everything of Wine's starts inside the namespace: its server makes the
# sockets, so a server started outside would search the machine's own network.
# Wine's menu builder is left out: the shortcut stays inside the prefix.
in_wine() {
    ip netns exec "$NS_S" env HOME="$WORK/home" WINEPREFIX="$PREFIX" WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" DISPLAY="$DISPLAY" \
        XDG_DATA_HOME="$WORK/xdg/data" XDG_CONFIG_HOME="$WORK/xdg/config" "$WINE" "$@"
}
mkdir -p "$WORK/home"
t0=$(now_ms)
in_wine wineboot -i >/dev/null 2>&1 || true
echo "[ figure ] Wine prefix made in $(($(now_ms) - t0)) ms"

# --- Install.
DIR="$PREFIX/drive_c/Program Files/TARVO lister"
LINK="$PREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TARVO lister.lnk"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TARVOlister'
echo "[ figure ] installer: $(stat -c %s "$SETUP") bytes"
t0=$(now_ms)
in_wine "$SETUP" /S >"$WORK/setup.log" 2>&1 || { cat "$WORK/setup.log"; fail "the installer failed"; }
echo "[ figure ] silent install: $(($(now_ms) - t0)) ms"
for f in TARVOlister.exe tarvo-find.exe Uninstall.exe; do
    [ -f "$DIR/$f" ] || fail "not installed: $f"
done
[ -f "$LINK" ] || fail "no Start-menu shortcut"
in_wine reg query "$KEY" /v DisplayName 2>/dev/null | tr -d '\r' | grep -q 'TARVO lister' ||
    fail "no uninstall entry"

# The installed program's resources: icon 128, version block and manifest.
EXE="$DIR/TARVOlister.exe"
wrestool -l "$EXE" | grep -q -- '--type=14 --name=128 ' || fail "no icon group 128"
version=$(wrestool -x --raw -t 16 "$EXE" | strings -el -n 3 | tr '\n' '|')
for want in 'FileDescription|TARVO lister|' 'FileVersion|1.0|' 'InternalName|TARVOlister.exe|' \
    'OriginalFilename|TARVOlister.exe|' 'ProductName|TARVO|' 'ProductVersion|1.0|' \
    'Comments|Make the list of TARVO-G20A and TARVO-57L with local URI.|'; do
    grep -qF "$want" <<<"$version" || fail "version block lacks '$want': $version"
done
manifest=$(wrestool -x --raw -t 24 "$EXE")
for want in 'name="Microsoft.Windows.TARVOlister" version="1.0.0.0"' \
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' 'level="asInvoker"'; do
    grep -qF "$want" <<<"$(tr -s ' \n' ' ' <<<"$manifest")" || fail "manifest lacks $want"
done

# --- Start the installed program.
in_wine "C:\\Program Files\\TARVO lister\\TARVOlister.exe" >"$WORK/lister.log" 2>&1 &
LISTER_PID=$!
# Wine starts slower than a Linux program.
wait_main_window 400
listview() { in_wine "$LISTVIEW_ROWS" 2>"$WORK/listview.err" | tr -d '\r'; }
head=$(listview | head -n1)
[ "$head" = $'#TARVO lister\tModel\tMAC address\tLocal URL\tFirmware Ver.' ] ||
    fail "list view: '$head'"

# --- File > Find; the dialog stays for its budget: one network, 28 x 250 ms.
# Without a window manager Wine then waits 2 s for the window manager to take
# the hidden dialog away, so it is seen for about 9 s.
seen=$(press_find) || fail "the search dialog did not appear after File > Find"
gone=$(wait_dialog_gone) || fail "the search dialog did not close by itself (units not found?)"
DIALOG_MS=$((gone - seen))
echo "[ figure ] search dialog under Wine, one interface: $DIALOG_MS ms"
[ "$DIALOG_MS" -ge 6000 ] || fail "the dialog closed after $DIALOG_MS ms, before its 7 s budget"
[ "$DIALOG_MS" -le 20000 ] || fail "the dialog took $DIALOG_MS ms for a 7 s budget"

listview | tail -n +2 >"$WORK/rows"
[ "$ROWS_LAN_WANT" = "$(cut -f3- "$WORK/rows" | sort)" ] || { cat "$WORK/rows"; fail "the list does not hold the three units"; }

if [ -n "$SCREENSHOT" ]; then
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$SCREENSHOT"
    echo "screenshot: $SCREENSHOT"
fi

# Wine starts the browser through its shell, which takes longer.
ROW_LAUNCH_STEPS=200

# --- Keys: after a Find the first row has the keyboard focus; Enter opens its
# page, the context-menu key copies its URL (nothing for a row without one).
url0=$(head -n1 "$WORK/rows" | cut -f5)
xdotool windowfocus --sync "$WIN" key Return
if [ -n "$url0" ]; then
    EXPECTED_LAUNCHES+=("1|$url0")
    wait_launches 1 "$ROW_LAUNCH_STEPS" || true
fi
xdotool windowfocus --sync "$WIN" key Menu
if [ -n "$url0" ]; then
    wait_shown '^Copied$' 50 || fail "no box \"Copied\" after the context-menu key"
    [ "$(clipboard)" = "$url0" ] || fail "context-menu key: the clipboard holds '$(clipboard)', not '$url0'"
    dismiss '^Copied$'
else
    ! wait_shown '^(Copied|Error)$' 10 || fail "a box came after the context-menu key on a row without URL"
fi
echo "keys on the first row: Enter and the context-menu key took '$url0'"

# --- Row clicks, at each row's centre as the list view gives it. Fields are
# split at a separator that is not white space, so an empty URL stays a field.
point_click() { xdotool mousemove "$1" "$2" sleep 0.1 click "$3"; } # X Y BUTTON
while IFS=$'\x1f' read -r x y _model mac url _firmware; do
    check_row_clicks "the row of $mac" "$url" point_click "$x" "$y"
done < <(tr '\t' '\037' <"$WORK/rows")
expect_launches 1

# --- File > Exit ends the program.
xdotool windowfocus --sync "$WIN" key alt+f sleep 0.3 key x
for _ in $(seq 1 200); do
    kill -0 "$LISTER_PID" 2>/dev/null || break
    sleep 0.05
done
! kill -0 "$LISTER_PID" 2>/dev/null || fail "File > Exit did not end the program"
LISTER_PID=

# --- Uninstall. NSIS runs its uninstaller from a copy in the temporary
# folder, so the files go a moment after the command returns.
in_wine "C:\\Program Files\\TARVO lister\\Uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
for _ in $(seq 1 200); do
    [ -e "$DIR" ] || break
    sleep 0.1
done
[ ! -e "$DIR" ] || { ls -la "$DIR"; fail "the program's folder is still there"; }
[ ! -e "$LINK" ] || fail "the Start-menu shortcut is still there"
! in_wine reg query "$KEY" >/dev/null 2>&1 || fail "the uninstall entry is still there"
echo PASS
