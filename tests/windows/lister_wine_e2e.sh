#!/usr/bin/env bash
# The Windows desktop program end to end under Wine, on a virtual X display,
# in the search namespace of a small LAN of simulated units (the Linux
# tarvo-unitsim on the far side). Other Win32 programs read and drive it from
# outside, as a user's other programs would: listview_rows.exe (its list
# view, through the list view's messages) and win_probe.exe (the clipboard,
# message boxes and windows).
#   - the installer runs silently (/S) and puts the program, tarvo-find.exe,
#     the uninstaller, a Start-menu shortcut and the uninstall entry in place;
#   - the installed program carries its version block and a manifest that
#     declares per-monitor DPI awareness;
#   - started with options it does not know (--help among them: a windowed
#     program has no console to answer in), it opens its window all the same;
#   - it starts with its caption (exactly), its list view has exactly the
#     extended styles 0x860 (double buffering aside) and the column widths of
#     96 DPI; a second copy ends at once with status 0 and shows no window;
#   - File > Find shows the search dialog for its budget, and the list view
#     holds the units; header clicks sort them;
#   - Enter and the context-menu key act on the focused row, one with a URL;
#     a right click copies exactly the row's URL, a left click opens exactly
#     that URL through the Windows shell, which Wine hands to the XDG default
#     browser: the test's recorder;
#   - a click with Ctrl or Shift held only selects, Ctrl+A selects every
#     row, a MAC address typed in any case moves to its row and Enter opens
#     it; Ctrl+C puts the selected rows on the clipboard and File > Save List
#     As (its file dialog driven by keys) writes the CSV file, both exactly
#     as tarvo-find.exe gives the same units, in the list's order;
#   - with the clipboard held by another program for 400 ms a right click
#     still copies ("Copied"); held for 2 s it shows "Error" with text 132,
#     no other box, and leaves the clipboard as it was;
#   - the copied URL stays on the clipboard as CF_TEXT after File > Exit and
#     after the program is killed;
#   - at 144 and 192 DPI the columns are 150/180/450/180 and 200/240/600/240
#     pixels and the two hint lines do not overlap;
#   - a memory error on the search worker shows "Memory error" in a box with
#     the exclamation icon before the program ends with status 1;
#   - the silent uninstaller removes it all.
#
# Usage: lister_wine_e2e.sh TARVO-UNITSIM SETUP.EXE LISTVIEW_ROWS.EXE [SCREENSHOT.png]
# win_probe.exe and lister_nomem.exe are taken from beside listview_rows.exe.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to the Linux tarvo-unitsim}
SETUP=${2:?path to the installer}
LISTVIEW_ROWS=${3:?path to listview_rows.exe}
SCREENSHOT=${4:-}
BIN=$(cd "$(dirname "$LISTVIEW_ROWS")" && pwd)
WIN_PROBE=$BIN/win_probe.exe
NOMEM=$BIN/lister_nomem.exe
. "$HERE/wine.sh"
lister_require_tools xclip wrestool

rows_lan_up wine
trap wine_cleanup EXIT
start_xvfb

probe() { in_wine "$WIN_PROBE" "$@" 2>>"$WORK/probe.err" | tr -d '\r'; }
listview() { in_wine "$LISTVIEW_ROWS" "$@" 2>"$WORK/listview.err" | tr -d '\r'; }
layout() { listview --layout | { grep "^$1"$'\t' || true; } | cut -f2-; }
set_dpi() { in_wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
wine_up
set_dpi 96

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
manifest=$(tr -s ' \n' ' ' < <(wrestool -x --raw -t 24 "$EXE"))
for want in 'name="Microsoft.Windows.TARVOlister" version="1.0.0.0"' \
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' 'level="asInvoker"' \
    '>PerMonitorV2, PerMonitor</dpiAwareness>' '>true/pm</dpiAware>' \
    'supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"' \
    'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"'; do
    grep -qF "$want" <<<"$manifest" || fault "manifest lacks $want"
done

# Under Wine the clipboard lives as long as Wine's session, which ends with
# its last program; this one keeps it going, as the desktop does on Windows.
wine_bg /dev/null "$WIN_PROBE" idle 3600000
KEEPER_PID=$!

START_EXE="C:\\Program Files\\TARVO lister\\TARVOlister.exe"
start_installed() { # LOG [ARG...]
    local log=$1
    shift
    wine_start_lister "$START_EXE" "$log" 400 "$@"
}

# check_layout DPI COLUMN_WIDTHS: the widths read from the list view, and the
# hint lines, one above the other.
check_layout() {
    local dpi=$1 want=$2 columns hints
    columns=$(layout columns | tr '\t' ' ')
    echo "[ figure ] column widths at $dpi DPI: $columns"
    [ "$columns" = "$want" ] || fault "columns at $dpi DPI are '$columns', not '$want'"
    hints=$(layout static | grep -E $'\t(Left|Right)-Click:' || true)
    echo "hint lines at $dpi DPI (top, bottom, left, right, text):"
    echo "$hints"
    local left_bottom right_top
    left_bottom=$(grep $'\tLeft-Click:' <<<"$hints" | cut -f2)
    right_top=$(grep $'\tRight-Click:' <<<"$hints" | cut -f1)
    if [ -z "$left_bottom" ] || [ -z "$right_top" ]; then
        fault "the hint lines are not both there at $dpi DPI"
    elif [ "$left_bottom" -gt "$right_top" ]; then
        fault "the hint lines overlap at $dpi DPI: the first ends at $left_bottom, the second starts at $right_top"
    fi
}

# --- Start the installed program, with options it does not know.
start_installed "$WORK/lister.log" --help --no-such-option
head=$(listview | head -n1)
[ "$head" = $'#TARVO lister\tModel\tMAC address\tLocal URL\tFirmware Ver.' ] ||
    fail "list view: '$head'"
styles=$(layout exstyle)
echo "[ figure ] list view extended styles: $styles"
# 0x10000 is double buffering, which shows nothing but less flicker.
[ $((${styles:-0} & ~0x10000)) = $((0x860)) ] ||
    fault "the list view's extended styles are $styles, not 0x860 (full-row select, one-click activate, underline hot)"
check_layout 96 "100 120 300 120"

# --- A second copy ends at once with status 0 and shows no window; the first
# keeps its own.
t0=$(now_ms)
wine_bg "$WORK/second.log" "$START_EXE"
SECOND=$!
second_windows=0
while kill -0 "$SECOND" 2>/dev/null; do
    n=$(exact_windows '^TARVO lister$' | wc -l)
    [ "$n" -le 1 ] || second_windows=$n
    [ $(($(now_ms) - t0)) -lt 30000 ] || { kill "$SECOND"; fault "a second copy did not end within 30 s"; break; }
    sleep 0.1
done
rc=0
wait "$SECOND" || rc=$?
echo "[ figure ] a second copy ended after $(($(now_ms) - t0)) ms with status $rc"
[ "$rc" = 0 ] || fault "a second copy ended with status $rc, not 0"
[ "$second_windows" = 0 ] || fault "a second copy showed a main window ($second_windows seen)"
[ "$(probe count 'TARVO lister' || true)" = 1 ] || fault "not exactly one main window after a second copy"
kill -0 "$LISTER_PID" 2>/dev/null || fail "the first copy ended when a second one started"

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

# --- What Windows' accessibility (MSAA, oleacc) reads of the list view: its
# name. Wine's oleacc serves a plain client object for it, with no rows as
# children (a real Windows serves the list view's own, with one child a row).
listview --msaa >"$WORK/msaa" || true
echo "MSAA read of the list view:"
cat "$WORK/msaa"
msaa_name=$(awk -F'\t' '$1 == "list" { print $3 }' "$WORK/msaa")
[ "$msaa_name" = "TARVO units" ] || fault "MSAA names the list view '$msaa_name', not 'TARVO units'"

if [ -n "$SCREENSHOT" ]; then
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$SCREENSHOT"
    echo "screenshot: $SCREENSHOT"
fi

# --- Header clicks sort: "MAC address" first ascending, then descending.
header_click() { # COLUMN
    local at
    at=$(layout header | awk -F'\t' -v c="$1" '$1 == c { print $2, $3 }')
    # shellcheck disable=SC2086
    xdotool mousemove $at sleep 0.1 click 1
    sleep 0.5
}
macs() { listview | tail -n +2 | cut -f4 | tr '\n' ' '; }
header_click 1
[ "$(macs)" = "0012AB34CD56 0012AB34CD57 A0B1C2D3E4F6 " ] || fault "MAC address ascending: $(macs)"
header_click 1
[ "$(macs)" = "A0B1C2D3E4F6 0012AB34CD57 0012AB34CD56 " ] || fault "MAC address descending: $(macs)"
listview | tail -n +2 >"$WORK/rows"

# Wine starts the browser through its shell, which takes longer.
ROW_LAUNCH_STEPS=200

# --- Keys act on the row with the keyboard focus: Home, then Down to the
# first row that has a URL (the first row, sorted so, has none). Enter opens
# its page, the context-menu key copies its URL.
key_row=$(awk -F'\t' '$5 != "" { print NR - 1; exit }' "$WORK/rows")
key_url=$(sed -n "$((key_row + 1))p" "$WORK/rows" | cut -f5)
[ -n "$key_url" ] || fail "no row with a URL for the keys"
xdotool windowfocus --sync "$WIN" key Home
for _ in $(seq 1 "$key_row"); do xdotool key Down; done
sleep 0.3
focused=$(layout focused)
[ "$focused" = "$key_row" ] || fault "the keys moved the focus to row $focused, not $key_row"
xdotool windowfocus --sync "$WIN" key Return
EXPECTED_LAUNCHES+=("1|$key_url")
wait_launches 1 "$ROW_LAUNCH_STEPS" || fault "Enter on row $key_row did not open its page"
xdotool windowfocus --sync "$WIN" key Menu
wait_shown '^Copied$' 50 || fail "no box \"Copied\" after the context-menu key"
[ "$(clipboard)" = "$key_url" ] || fault "context-menu key: the clipboard holds '$(clipboard)', not '$key_url'"
dismiss '^Copied$'
echo "keys on row $key_row: Enter and the context-menu key took '$key_url'"

# --- Row clicks, at each row's centre as the list view gives it. Fields are
# split at a separator that is not white space, so an empty URL stays a field.
point_click() { xdotool mousemove "$1" "$2" sleep 0.1 click "$3"; } # X Y BUTTON
while IFS=$'\x1f' read -r x y _model mac url _firmware; do
    check_row_clicks "the row of $mac" "$url" point_click "$x" "$y"
done < <(tr '\t' '\037' <"$WORK/rows")
expect_launches 1

# --- Several rows: a click with Ctrl or Shift held only selects, Ctrl+A
# selects every row; typing the start of a MAC address (any case) moves to
# that row and Enter opens it.
selected_rows() { layout selected | tr '\t' ' '; }
with_key_click() { # KEY X Y
    xdotool keydown "$1" sleep 0.1 mousemove "$2" "$3" sleep 0.1 click 1 sleep 0.1 keyup "$1"
    sleep 0.5
}
IFS=$'\t' read -r x0 y0 _ < <(sed -n 1p "$WORK/rows")
IFS=$'\t' read -r x2 y2 _ _ url2 _ < <(sed -n 3p "$WORK/rows")
[ -n "$url2" ] || fail "the third row has no URL"
point_click "$x0" "$y0" 1 # no URL: selects row 0 alone
sleep 0.5
with_key_click ctrl "$x2" "$y2"
[ "$(selected_rows)" = "0 2" ] || fault "Ctrl+click: rows '$(selected_rows)' selected, not '0 2'"
point_click "$x0" "$y0" 1
sleep 0.5
with_key_click shift "$x2" "$y2"
[ "$(selected_rows)" = "0 1 2" ] || fault "Shift+click: rows '$(selected_rows)' selected, not '0 1 2'"
point_click "$x0" "$y0" 1
sleep 0.5
xdotool key ctrl+a
sleep 0.5
[ "$(selected_rows)" = "0 1 2" ] || fault "Ctrl+A: rows '$(selected_rows)' selected, not '0 1 2'"
IFS=$'\t' read -r _ _ _ typed_mac typed_url _ < <(awk -F'\t' '$5 != ""' "$WORK/rows" | tail -n1)
sleep 1.5
xdotool type --delay 50 "$(tr 'A-Z' 'a-z' <<<"$typed_mac")"
sleep 0.5
[ "$(selected_rows)" = "$(awk -F'\t' -v m="$typed_mac" '$4 == m { print NR - 1 }' "$WORK/rows")" ] ||
    fault "typing $typed_mac selected rows '$(selected_rows)'"
xdotool key Return
EXPECTED_LAUNCHES+=("1|$typed_url")
wait_launches "${#EXPECTED_LAUNCHES[@]}" "$ROW_LAUNCH_STEPS" || true
expect_launches 1
echo "Ctrl+click and Shift+click only selected, Ctrl+A selected all, \"$typed_mac\" typed and Enter opened $typed_url"

# --- The rows handed on, against what tarvo-find.exe prints for the same
# units (its rows put in the list's order). Ctrl+C: the four columns of every
# selected row, tab-separated, each line ending CR LF, read as CF_TEXT.
FIND_EXE="C:\\Program Files\\TARVO lister\\tarvo-find.exe"
in_wine "$FIND_EXE" --csv 2>"$WORK/find.err" | tr -d '\r' >"$WORK/find.csv" ||
    { cat "$WORK/find.err"; fail "tarvo-find.exe --csv failed"; }
for mac in $(cut -f4 "$WORK/rows"); do grep ",$mac," "$WORK/find.csv" || true; done >"$WORK/find.ordered"
[ "$(wc -l <"$WORK/find.ordered")" = 3 ] || { cat "$WORK/find.csv"; fail "tarvo-find.exe did not list the three units"; }
awk -F, '{ printf "%s\t%s\t%s\t%s\r\n", $1, $2, $4, $5 }' "$WORK/find.ordered" >"$WORK/want.copied"
xdotool windowfocus --sync "$WIN" key ctrl+a sleep 0.3 key ctrl+c
wait_shown '^Copied$' 50 || fail "no box \"Copied\" after Ctrl+A, Ctrl+C"
dismiss '^Copied$'
in_wine "$WIN_PROBE" clip-read >"$WORK/copied" 2>>"$WORK/probe.err" || true
cmp -s "$WORK/copied" "$WORK/want.copied" ||
    fault "Ctrl+C: CF_TEXT is '$(od -c "$WORK/copied")', not '$(od -c "$WORK/want.copied")'"
echo "Ctrl+C: the three rows, as tarvo-find.exe lists them, CR LF line ends"

# File > Save List As, a file name typed into the system's file dialog and
# Enter: the file is exactly tarvo-find.exe's CSV, in the list's order.
mkdir -p "$PREFIX/drive_c/saved"
xdotool windowfocus --sync "$WIN" key alt+f sleep 0.3 key a
wait_shown '^Save List As$' 100 || fail "no dialog \"Save List As\" after File > Save List As"
# The name field has the keys and the proposed name: End, Shift+Home selects
# it in any edit field, and the typed path replaces it.
xdotool windowfocus --sync "$(exact_windows '^Save List As$' | head -n1)"
xdotool key End shift+Home
xdotool type --delay 30 'C:\saved\units.csv'
xdotool key Return
wait_shown_gone '^Save List As$' || fail "the dialog \"Save List As\" did not close"
for _ in $(seq 1 100); do [ -f "$PREFIX/drive_c/saved/units.csv" ] && break; sleep 0.1; done
{ head -n1 "$WORK/find.csv"; cat "$WORK/find.ordered"; } >"$WORK/want.csv"
if cmp -s "$PREFIX/drive_c/saved/units.csv" "$WORK/want.csv"; then
    echo "Save List As: tarvo-find.exe's CSV, in the list's order"
else
    fault "the saved file is not tarvo-find.exe's CSV: $(ls "$PREFIX/drive_c/saved"; cat "$PREFIX/drive_c/saved/units.csv" 2>&1)"
fi
[ "$(ls -A "$PREFIX/drive_c/saved")" = units.csv ] || fault "Save left more than its file: $(ls -A "$PREFIX/drive_c/saved")"

# --- The clipboard held by another program. The copy opens it up to ten
# times, 50 ms apart.
IFS=$'\t' read -r copy_x copy_y _ _ copy_url _ < <(awk -F'\t' '$5 != ""' "$WORK/rows" | tail -n1)
# The box the right click brought, after up to 5 s: its title, or nothing;
# every box of the program but the main window is answered.
box_after_click() {
    local box="" t
    for _ in $(seq 1 250); do
        for t in Copied Error; do
            shown "^$t\$" && box=$t
        done
        [ -n "$box" ] && break
        sleep 0.02
    done
    echo "$box"
}
other_boxes() { { probe windows 'TARVO lister' || true; } | { grep -vx 'TARVO lister' || true; }; }
answer_boxes() {
    local title
    while IFS= read -r title; do
        [ -n "$title" ] && dismiss "^$(sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$title")\$"
    done < <(other_boxes)
}
hold_clipboard() { # MS: another program opens the clipboard and keeps it
    rm -f "$WORK/hold"
    wine_bg "$WORK/hold" "$WIN_PROBE" clip-hold "$1"
    HOLDER=$!
    for _ in $(seq 1 250); do
        grep -q held "$WORK/hold" 2>/dev/null && return 0
        sleep 0.02
    done
    fail "the other program could not take the clipboard"
}

# The time runs from the click itself.
right_click_timed() {
    xdotool mousemove "$copy_x" "$copy_y" sleep 0.1
    t0=$(now_ms)
    xdotool click 3
}
hold_clipboard 400
right_click_timed
box=$(box_after_click)
COPIED_MS=$(($(now_ms) - t0))
echo "[ figure ] clipboard held 400 ms by another program: \"$box\" $COPIED_MS ms after the right click"
[ "$box" = Copied ] || fault "clipboard held 400 ms: the box is '$box', not \"Copied\""
wait "$HOLDER" || true
got=$(probe clip-read || true)
[ "$got" = "$copy_url" ] || fault "clipboard held 400 ms: CF_TEXT is '$got', not '$copy_url'"
extra=$(other_boxes | grep -vx "$box" || true)
[ -z "$extra" ] || fault "other boxes beside \"$box\": $extra"
answer_boxes

probe clip-set "held for two seconds"
hold_clipboard 2000
right_click_timed
box=$(box_after_click)
ERROR_MS=$(($(now_ms) - t0))
echo "[ figure ] clipboard held 2 s by another program: \"$box\" $ERROR_MS ms after the right click"
if [ "$box" = Error ]; then
    text=$(probe box-text Error || true)
    echo "the box says: $text"
    grep -qxF 'Cannot copy to the clipboard.\r\n(Clipboard is not opened.)' <<<"$text" ||
        fault "the box \"Error\" does not say text 132: $text"
else
    fault "clipboard held 2 s: the box is '$box', not \"Error\""
fi
extra=$(other_boxes | grep -vx "$box" || true)
[ -z "$extra" ] || fault "other boxes beside \"$box\": $extra"
answer_boxes
wait "$HOLDER" || true
got=$(probe clip-read || true)
[ "$got" = "held for two seconds" ] || fault "clipboard held 2 s: it was changed to '$got'"

# copy_url_then LABEL: a right click copies the URL of the row at copy_x,
# copy_y, "Copied" is answered, and LABEL (File > Exit, a kill) ends the
# program; another program must read that URL on the clipboard afterwards.
copy_url_then() {
    local label=$1 after
    probe clip-set "before $label"
    point_click "$copy_x" "$copy_y" 3
    wait_shown '^Copied$' 50 || fail "no box \"Copied\" before $label"
    dismiss '^Copied$'
    if [ "$label" = "File > Exit" ]; then
        wine_file_exit
    else
        kill -9 "$LISTER_PID"
        wait_ended 200 || fail "$label did not end the program"
    fi
    sleep 1
    after=$(probe clip-read || true)
    echo "after $label, another program reads '$after' as CF_TEXT"
    [ "$after" = "$copy_url" ] || fault "after $label the clipboard holds '$after', not '$copy_url'"
}

# --- The URL stays on the clipboard after File > Exit.
copy_url_then "File > Exit"

# --- At 144 DPI: the layout, then a copy and a kill: the URL stays.
set_dpi 144
start_installed "$WORK/lister144.log"
check_layout 144 "150 180 450 180"
press_find >/dev/null || fail "the search dialog did not appear after File > Find"
wait_dialog_gone >/dev/null || fail "the search dialog did not close by itself"
listview | tail -n +2 >"$WORK/rows"
IFS=$'\t' read -r copy_x copy_y _ _ copy_url _ < <(awk -F'\t' '$5 != ""' "$WORK/rows" | head -n1)
copy_url_then "a kill"

# --- At 192 DPI: the layout.
set_dpi 192
start_installed "$WORK/lister192.log"
check_layout 192 "200 240 600 240"
kill "$LISTER_PID"
wait_ended 200 || fail "the program did not end when told to"
set_dpi 96

# --- Memory runs out on the search worker (lister_nomem.exe refuses the
# record store's growth there): the box says so, and the program ends with
# status 1 once it is answered. Forty units answer, more than the store holds
# before it first grows.
sim_stop
sim_start --generate 40 --subnet 10.201.1.0/24 --addresses 2
wine_start_lister "$NOMEM" "$WORK/lister.log" 400
press_find >/dev/null || fail "the search dialog did not appear in lister_nomem"
if wait_shown '^TARVOlister$' 300; then
    text=$(probe box-text TARVOlister || true)
    echo "lister_nomem's box says: $text"
    grep -qx 'Memory error' <<<"$text" || fault "the box \"TARVOlister\" does not say \"Memory error\": $text"
    icon=$(probe box-icon TARVOlister || true)
    echo "lister_nomem's box shows the icon: $icon"
    [ "$icon" = exclamation ] || fault "the box \"Memory error\" shows the icon '$icon', not the exclamation"
    dismiss '^TARVOlister$'
else
    fault "no box \"Memory error\" when memory ran out on the search worker"
fi
wait_ended 400 || fail "lister_nomem did not end after its memory error"
rc=$ENDED_STATUS
[ "$rc" = 1 ] || fault "lister_nomem ended with status $rc, not 1"
echo "memory error on the worker: status $rc; standard error: $(tr -d '\r' <"$WORK/lister.log" | tr '\n' ' ')"

kill "$KEEPER_PID" 2>/dev/null || true

# --- Uninstall. Uninstall.exe's own file, and so the folder, go a moment
# after the command returns.
in_wine "C:\\Program Files\\TARVO lister\\Uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
for _ in $(seq 1 200); do
    [ -e "$DIR" ] || break
    sleep 0.1
done
[ ! -e "$DIR" ] || { ls -la "$DIR"; fail "the program's folder is still there"; }
[ ! -e "$LINK" ] || fail "the Start-menu shortcut is still there"
! in_wine reg query "$KEY" >/dev/null 2>&1 || fail "the uninstall entry is still there"

wine_faults_end
echo PASS
