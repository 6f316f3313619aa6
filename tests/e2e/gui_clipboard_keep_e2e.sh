#!/usr/bin/env bash
# A URL copied in tarvo-lister is still on the clipboard after the program has
# ended, where a clipboard manager runs: after a Find in the search namespace,
# a right click copies a row's URL, File > Exit closes the program, and xclip
# must then read exactly that URL from the stand-in manager. Where no manager
# runs, closing must not wait for one, and the clipboard is empty afterwards.
# Where the manager takes the request and never answers, the program waits
# GTK's 10 s for it; it must have given up its single-instance lock first, so
# that a copy started meanwhile shows its window. How long each close took is
# printed.
#
# The first run also has no browser at all (empty XDG folders, no xdg-open on
# PATH): a left click on the row must show nothing and leave the program
# working.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
LISTER=${2:?path to tarvo-lister}
MANAGER=${3:?path to clipboard_manager}
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
lister_require_tools Xvfb xdotool xclip

MANAGER_PID=
FIRST_PID=
lister_fail_extra() {
    echo "--- clipboard manager's log:"
    cat "$WORK/manager.log" 2>/dev/null || true
}
cleanup() {
    stop_pid "$FIRST_PID"
    stop_pid "$MANAGER_PID"
    lister_cleanup
}

net_up keep
trap cleanup EXIT
ip -n "$NS_S" addr del 10.201.2.1/24 dev s2
net_add_unit_addr 1 10
sim_start --unit 130,0012AB34CD57,0x0201,10.201.1.10
URL='http://10.201.1.10/w390z/login?guid=ON'

start_xvfb

# A closing that takes longer than this is a hang.
HANG_MS=5000

visible_windows() { xdotool search --onlyvisible --name '.' 2>/dev/null | sort; }

# copy_then_press_exit [left] [VAR=VALUE...]: starts the program, finds the
# unit, left-clicks its row first when told, copies its URL with a right click
# and chooses File > Exit; sets PRESSED, when the key that chose Exit went.
copy_then_press_exit() {
    local left=
    if [ "${1:-}" = left ]; then
        left=1
        shift
    fi
    start_lister "$@"
    find_once
    [ "$(cut -f3 "$ROWS")" = "$URL" ] || { cat "$ROWS"; fail "the list does not hold the unit"; }
    row_geometry
    if [ -n "$left" ]; then
        local before
        before=$(visible_windows)
        click 1 0
        sleep 1.5
        [ "$(visible_windows)" = "$before" ] || fail "a window came after a left click with no browser"
        echo "left click with no browser: nothing shown"
    fi
    # A box that comes also shows the program is not stuck in the launch.
    click 3 0
    wait_shown '^Copied$' 50 || fail "no box \"Copied\" after a right click"
    dismiss '^Copied$'
    [ "$(clipboard)" = "$URL" ] || fail "the URL is not on the clipboard while the program runs"

    local try i
    PRESSED=
    for try in 1 2 3; do
        xdotool windowfocus --sync "$WIN"
        xdotool key alt+f
        sleep 0.3
        PRESSED=$(now_ms)
        xdotool key x
        for i in $(seq 1 20); do
            shown '^TARVO lister$' || break 2
            sleep 0.05
        done
        # The menu may have missed the key: close it and try again.
        xdotool key Escape
    done
    shown '^TARVO lister$' && fail "File > Exit did not close the main window"
    return 0
}

# wait_exit PID MS: waits for the program to end, killing it as hung after MS
# milliseconds; it must end with status 0. Sets EXIT_MS, from PRESSED to the
# end of the process.
wait_exit() {
    local pid=$1 limit=$2
    (sleep $((limit / 1000)) && kill -9 "$pid" 2>/dev/null) &
    local watchdog=$! rc=0
    wait "$pid" || rc=$?
    EXIT_MS=$(($(now_ms) - PRESSED))
    kill "$watchdog" 2>/dev/null || true
    wait "$watchdog" 2>/dev/null || true
    [ "$rc" -eq 0 ] || fail "tarvo-lister ended with status $rc after ${EXIT_MS} ms (killed as hung: 137)"
}

copy_then_exit() {
    copy_then_press_exit "$@"
    wait_exit "$LISTER_PID" "$HANG_MS"
    LISTER_PID=
}

# start_manager [--mute]: the stand-in clipboard manager, until it is ready.
start_manager() {
    "$MANAGER" "$@" >"$WORK/manager.out" 2>"$WORK/manager.log" &
    MANAGER_PID=$!
    for _ in $(seq 1 100); do
        grep -q '^ready' "$WORK/manager.out" && break
        kill -0 "$MANAGER_PID" 2>/dev/null || break
        sleep 0.05
    done
    grep -q '^ready' "$WORK/manager.out" || fail "the stand-in clipboard manager did not start"
}

# No clipboard manager: the text goes with the program, and closing is prompt.
mkdir -p "$WORK/none/data" "$WORK/none/config" "$WORK/none/bin"
copy_then_exit left XDG_DATA_HOME="$WORK/none/data" XDG_DATA_DIRS="$WORK/none/data" \
    XDG_CONFIG_HOME="$WORK/none/config" XDG_CONFIG_DIRS="$WORK/none/config" PATH="$WORK/none/bin"
echo "no manager: closed in ${EXIT_MS} ms"
[ "$EXIT_MS" -lt "$HANG_MS" ] || fail "closing took ${EXIT_MS} ms with no clipboard manager"
got=$(clipboard)
[ -z "$got" ] || fail "with no manager the clipboard still holds '$got' after the end"

# A manager runs: it keeps the text after the program has ended.
start_manager

copy_then_exit
echo "manager: closed in ${EXIT_MS} ms"
# The manager takes the selection over once it sees the program's is gone.
for _ in $(seq 1 50); do
    grep -q 'owns CLIPBOARD' "$WORK/manager.log" && break
    sleep 0.05
done
got=$(clipboard)
[ "$got" = "$URL" ] || fail "after the end the clipboard holds '$got', not '$URL'"

# A manager that never answers: the closing program waits the toolkit's 10 s
# for it, and a copy started meanwhile must not take it for a running one.
stop_pid "$MANAGER_PID"
start_manager --mute
copy_then_press_exit
FIRST_PID=$LISTER_PID
start_lister
kill -0 "$FIRST_PID" 2>/dev/null ||
    fail "the closing copy ended before the new one showed its window; nothing was shown"
echo "a new copy showed its window while the closing one still waited for the clipboard manager"
wait_exit "$FIRST_PID" 30000
FIRST_PID=
echo "silent manager: closed in ${EXIT_MS} ms"
echo "PASS"
