#!/usr/bin/env bash
# A first look without any unit: tarvo-unitsim plays four units on a private
# pair of network namespaces joined by a veth link, and tarvo-lister runs on
# the other side of that link, on your desktop, as you. Press Find: the list
# fills. Nothing is sent to your real network: the search only sees the
# namespace's own link. Needs root for the namespaces:
#
#   sudo --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR scripts/try-simulated.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/ (scripts/build.sh); with the Debian package
# installed and no build folder, the installed programs are used. Closing the
# program removes the simulator and the namespaces.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$SRC/build}
if [ -x "$BUILD/bin/tarvo-lister" ]; then
    UNITSIM=$BUILD/bin/tarvo-unitsim
    LISTER=$BUILD/bin/tarvo-lister
elif command -v tarvo-lister >/dev/null; then
    UNITSIM=$(command -v tarvo-unitsim)
    LISTER=$(command -v tarvo-lister)
else
    echo "no tarvo-lister in $BUILD/bin: build first (scripts/build.sh)" >&2
    exit 2
fi
. "$SRC/tests/e2e/netns.sh"
if [ "$(id -u)" != 0 ]; then
    echo "needs root for the network namespaces; run it with sudo as shown at the top of $0" >&2
    exit 2
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "no desktop to show the program on: keep DISPLAY (sudo --preserve-env=DISPLAY,...)" >&2
    exit 2
fi

# The desktop user, whose display it is; root when run from a root shell.
RUN_UID=${SUDO_UID:-0}
RUN_GID=${SUDO_GID:-0}
RUN_HOME=$(getent passwd "$RUN_UID" | cut -d: -f6)

cleanup() {
    sim_stop
    net_down
}
net_up try
trap cleanup EXIT INT TERM
net_add_unit_addr 1 10
net_add_unit_addr 1 11
net_add_unit_addr 2 20
net_add_unit_addr 2 21
sim_start --unit 128,0012AB34CD56,0x0137,10.201.1.10 \
    --unit 130,0012AB34CD57,0x0201,10.201.1.11 \
    --unit 128,A0B1C2D3E4F6,0x0136,10.201.2.20 \
    --unit 130,A0B1C2D3E4F5,0x0A05,10.201.2.21
echo "four simulated units on 10.201.1.0/24 and 10.201.2.0/24; press Find in the window"
# Each unit answers only the requests that reach it, as a real one does.
FIND=$(dirname "$LISTER")/tarvo-find
echo "what tarvo-find's --interface and --target reach, from the program's side (another shell):"
echo "  sudo ip netns exec $NS_S $FIND --interface s1        # the two units on 10.201.1.0/24"
echo "  sudo ip netns exec $NS_S $FIND --target 10.201.2.21  # that one unit"

# The desktop's sockets are files (X in /tmp/.X11-unix, Wayland in
# XDG_RUNTIME_DIR), which other namespaces reach as well.
ip netns exec "$NS_S" setpriv --reuid="$RUN_UID" --regid="$RUN_GID" --init-groups \
    env HOME="$RUN_HOME" DISPLAY="${DISPLAY:-}" XAUTHORITY="${XAUTHORITY:-$RUN_HOME/.Xauthority}" \
    WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-}" \
    "$LISTER"
