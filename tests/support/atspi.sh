# The buses a screen reader talks to a program through, for tests that read
# the program as a reader does (tests/support/atspi_tree.py). Source it, then
#
#   atspi_start DIR    a session D-Bus and the accessibility bus, both on
#                      sockets in DIR (made private), exported through
#                      XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS to every
#                      program started afterwards
#   atspi_listen [LOG] a reader that stays connected and follows the events a
#                      screen reader follows (logged to LOG), as Orca would;
#                      GTK's bridge behaves differently while no reader is
#                      connected at all
#   atspi_stop         ends them all
#   atspi_require, atspi_lister_cleanup   for the network tests, see below
#
# The sockets are files, not abstract sockets, so a program started in
# another network namespace (ip netns exec) reaches them too. Start the
# program without NO_AT_BRIDGE=1, which turns GTK's side of it off.

ATSPI_READER=/usr/bin/python3
ATSPI_TREE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/atspi_tree.py"
ATSPI_DBUS_PID=
ATSPI_LAUNCHER_PID=
ATSPI_LISTENER_PID=

# True when the packages these need are there (scripts/deps.sh --test).
atspi_available() {
    command -v dbus-daemon >/dev/null && [ -x /usr/libexec/at-spi-bus-launcher ] &&
        "$ATSPI_READER" -c 'import pyatspi' 2>/dev/null
}

# For a network test: skips it (exit 77) where those packages are missing.
atspi_require() {
    atspi_available && return 0
    echo "SKIP: at-spi2-core, dbus or python3-pyatspi is missing (scripts/deps.sh --test installs them)"
    exit 77
}

# For a network test that ran the program on these buses (tests/e2e/lister.sh):
# the program ends first, then the buses, then the rest.
atspi_lister_cleanup() {
    stop_pid "$LISTER_PID"
    LISTER_PID=
    atspi_stop
    lister_cleanup
}

atspi_start() {
    local dir=$1 i
    mkdir -p "$dir"
    chmod 700 "$dir"
    export XDG_RUNTIME_DIR=$dir
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
    dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile \
        >"$dir/dbus.log" 2>&1 &
    ATSPI_DBUS_PID=$!
    for i in $(seq 1 100); do
        [ -S "$dir/bus" ] && break
        sleep 0.05
    done
    # The launcher starts the accessibility bus at once and answers where it is.
    /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >"$dir/launcher.log" 2>&1 &
    ATSPI_LAUNCHER_PID=$!
    for i in $(seq 1 100); do
        [ -S "$dir/at-spi/bus" ] || ls "$dir"/at-spi/bus* >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "the accessibility bus did not start:" >&2
    cat "$dir/dbus.log" "$dir/launcher.log" >&2
    return 1
}

atspi_listen() {
    "$ATSPI_READER" "$ATSPI_TREE" listen ${1:+--log "$1"} >/dev/null 2>&1 &
    ATSPI_LISTENER_PID=$!
}

atspi_stop() {
    local pid
    # The launcher ends the accessibility bus it started.
    for pid in "$ATSPI_LISTENER_PID" "$ATSPI_LAUNCHER_PID" "$ATSPI_DBUS_PID"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    ATSPI_LISTENER_PID=
    ATSPI_LAUNCHER_PID=
    ATSPI_DBUS_PID=
}

# atspi_tree COMMAND ARGS...: the reader, on these buses.
atspi_tree() {
    "$ATSPI_READER" "$ATSPI_TREE" "$@"
}
