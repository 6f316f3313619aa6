# Shared by the desktop program's network tests: a virtual X display outside
# the namespaces, tarvo-lister in the search side's namespace, and File > Find
# pressed from the keyboard. Source after netns.sh; set LISTER first.
#
# A script may define lister_fail_extra to print more when it fails.

lister_require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (scripts/deps.sh --test installs it)"
            exit $E2E_SKIP
        fi
    done
}

WORK=$(mktemp -d)
XVFB_PID=
LISTER_PID=
ROWS="$WORK/rows.txt"

stop_pid() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}

lister_cleanup() {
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
    if declare -F lister_fail_extra >/dev/null; then lister_fail_extra; fi
    exit 1
}

# The X server runs outside the namespaces; the program reaches it through
# the socket file in /tmp/.X11-unix. start_xvfb [WIDTHxHEIGHTxDEPTH]
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
        [ -s "$WORK/display" ] && break
        sleep 0.05
    done
    [ -s "$WORK/display" ] || { cat "$WORK/xvfb.log"; fail "Xvfb did not start"; }
    export DISPLAY=":$(head -n1 "$WORK/display")"
}

# start_lister [VAR=VALUE...]: the program in the search namespace with a home
# of its own, writing its rows to $ROWS after each Find; sets WIN. GTK's
# accessibility bridge stays off unless LISTER_AT_BRIDGE=1 (then the program
# uses the buses that tests/support/atspi.sh started).
start_lister() {
    mkdir -p "$WORK/home" "$WORK/run"
    chmod 700 "$WORK/run"
    local bridge=(NO_AT_BRIDGE=1)
    [ "${LISTER_AT_BRIDGE:-}" != 1 ] || bridge=()
    ip netns exec "$NS_S" env HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" DISPLAY="$DISPLAY" \
        GDK_BACKEND=x11 "${bridge[@]}" TARVO_LISTER_DUMP_ROWS="$ROWS" "$@" \
        "$LISTER" >"$WORK/lister.log" 2>&1 &
    LISTER_PID=$!
    wait_main_window 200
}

# The visible windows whose name matches the extended regular expression $1,
# case and all: xdotool's own --name ignores case.
exact_windows() {
    local w
    for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        xdotool getwindowname "$w" 2>/dev/null | grep -qE -- "$1" && echo "$w"
    done
    return 0
}

# Waits up to $1 twentieths of a second for the main window of $LISTER_PID;
# sets WIN.
wait_main_window() {
    WIN=
    for _ in $(seq 1 "$1"); do
        WIN=$(exact_windows '^TARVO lister$' | head -n1)
        [ -n "$WIN" ] && break
        kill -0 "$LISTER_PID" 2>/dev/null || fail "the program ended at start-up"
        sleep 0.05
    done
    [ -n "$WIN" ] || fail "no main window 'TARVO lister'"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
shown() { [ -n "$(exact_windows "$1")" ]; }
dialog_shown() { shown '^Search\.\.\.$'; }
not_found_shown() { shown '^Missing '; }

# Presses File > Find from the keyboard and waits for the search dialog.
# Prints the time it was first seen.
press_find() {
    local try i
    for try in 1 2 3; do
        xdotool windowfocus --sync "$WIN"
        xdotool key alt+f
        sleep 0.3
        xdotool key i
        for i in $(seq 1 100); do
            if dialog_shown; then
                now_ms
                return 0
            fi
            sleep 0.02
        done
        # The menu may have missed the key: close it and try again.
        xdotool key Escape
    done
    return 1
}

# Waits until the dialog has closed by itself; prints the time it went.
wait_dialog_gone() {
    local i
    for i in $(seq 1 1200); do
        not_found_shown && return 1
        if ! dialog_shown; then
            now_ms
            return 0
        fi
        sleep 0.02
    done
    return 1
}

# One Find whose dialog closes by itself; sets DIALOG_MS and leaves the rows,
# sorted, in $ROWS.sorted.
find_once() {
    rm -f "$ROWS"
    local seen gone
    seen=$(press_find) || fail "the search dialog did not appear after File > Find"
    gone=$(wait_dialog_gone) || fail "the search dialog did not close by itself (units not found?)"
    DIALOG_MS=$((gone - seen))
    for _ in $(seq 1 200); do
        [ -f "$ROWS" ] && break
        sleep 0.02
    done
    [ -f "$ROWS" ] || fail "no rows were written after Find"
    sort "$ROWS" >"$ROWS.sorted"
}

# Where rows stand on the screen: the frame's client area starts below the
# menu bar (25 px), the list's inside at 9, 4 in it, the rows below the
# header (26 px), 23 px apart. Measured under Xvfb with Debian's GTK theme.
# Call after start_lister.
row_geometry() {
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    ROW_X=$((X + 40))
    ROW_Y0=$((Y + 25 + 4 + 26 + 11))
}
row_y() { echo $((ROW_Y0 + 23 * $1)); }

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

wait_shown_gone() {
    local i
    for i in $(seq 1 50); do
        shown "$1" || return 0
        sleep 0.1
    done
    return 1
}

# Presses OK in the box named $1.
dismiss() {
    local box
    box=$(exact_windows "$1" | head -n1)
    xdotool windowfocus --sync "$box"
    xdotool key Return
    wait_shown_gone "$1" || fail "the box $1 did not close"
}

# The clipboard as other programs see it; empty when nobody serves it.
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }

# A stand-in browser, the default handler of http URLs for this run only
# (through XDG_DATA_HOME and XDG_CONFIG_HOME under $WORK/xdg): it appends
# "ARGUMENT_COUNT|FIRST_ARGUMENT" to $BROWSER_LOG for each start.
install_recorder_browser() {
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
}

# How many times the stand-in browser has been started.
launches() { cat "$BROWSER_LOG" 2>/dev/null | wc -l; }

# wait_launches N [STEPS]: until the stand-in browser has been started N
# times, for at most STEPS twentieths of a second (default 100); false if not.
wait_launches() {
    for _ in $(seq 1 "${2:-100}"); do
        [ "$(launches)" -ge "$1" ] && return 0
        sleep 0.05
    done
    return 1
}

# What the browser must have been started with, one "1|URL" per start, in
# order; check_row_clicks adds to it and expect_launches checks it.
EXPECTED_LAUNCHES=()

# expect_launches PAUSE: after PAUSE seconds the stand-in browser must have
# been started exactly as EXPECTED_LAUNCHES says, and never else.
expect_launches() {
    sleep "$1"
    local want
    want=$(printf '%s\n' "${EXPECTED_LAUNCHES[@]}")
    [ "$want" = "$(cat "$BROWSER_LOG" 2>/dev/null)" ] ||
        fail "the browser was started with other URLs than the rows' (expected: $want; got: $(cat "$BROWSER_LOG" 2>/dev/null))"
}

# check_row_clicks LABEL URL CLICK...: `CLICK... BUTTON` clicks a row that
# shows URL. With a URL, a right click must show "Copied" and leave exactly the
# URL on the clipboard, also after the box has gone, and a left click must
# start the browser with it (waiting ROW_LAUNCH_STEPS twentieths of a second,
# default 100). Without one, neither button may do anything.
check_row_clicks() {
    local label=$1 url=$2 got before
    shift 2
    if [ -n "$url" ]; then
        "$@" 3
        wait_shown '^Copied$' 50 || fail "no box \"Copied\" after a right click on $label"
        got=$(clipboard)
        [ "$got" = "$url" ] || fail "$label: the clipboard holds '$got', not '$url'"
        dismiss '^Copied$'
        [ "$(clipboard)" = "$url" ] || fail "$label: the clipboard lost the URL"
        echo "right click on $label: copied $url"

        "$@" 1
        EXPECTED_LAUNCHES+=("1|$url")
        wait_launches "${#EXPECTED_LAUNCHES[@]}" "${ROW_LAUNCH_STEPS:-100}" || true
        echo "left click on $label: browser started with '$(tail -n1 "$BROWSER_LOG" 2>/dev/null)'"
    else
        before=$(clipboard)
        "$@" 3
        "$@" 1
        ! wait_shown '^(Copied|Error)$' 10 || fail "a box came after a click on $label without URL"
        [ "$(clipboard)" = "$before" ] || fail "a click on $label without URL changed the clipboard"
        echo "clicks on $label without URL: nothing"
    fi
}

# The row-action tests' LAN: one network (one 7 s budget) with two units that
# have a page and a TARVO-G20A below 1.37 that has none, and the stand-in
# browser; failures also show the browser's launches. Call after sourcing
# netns.sh and this file; TAG names the namespaces. ROWS_LAN_WANT gets the
# rows a Find must list, sorted.
rows_lan_up() {
    lister_fail_extra() {
        echo "--- stand-in browser's launches:"
        cat "$BROWSER_LOG" 2>/dev/null || true
    }
    net_up "$1"
    trap lister_cleanup EXIT
    ip -n "$NS_S" addr del 10.201.2.1/24 dev s2
    net_add_unit_addr 1 10
    net_add_unit_addr 1 11
    net_add_unit_addr 1 21
    sim_start --unit 128,0012AB34CD56,0x0137,10.201.1.10 \
        --unit 130,0012AB34CD57,0x0201,10.201.1.11 \
        --unit 128,A0B1C2D3E4F6,0x0136,10.201.1.21
    install_recorder_browser
    local t=$'\t'
    ROWS_LAN_WANT=$(sort <<EOF
TARVO-G20A${t}0012AB34CD56${t}http://10.201.1.10/ek2km/login?guid=ON${t}1.37
TARVO-57L${t}0012AB34CD57${t}http://10.201.1.11/w390z/login?guid=ON${t}2.01
TARVO-G20A${t}A0B1C2D3E4F6${t}${t}1.36
EOF
    )
}
