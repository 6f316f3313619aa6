#!/usr/bin/env bash
# Runs a command in a fresh Debian 12 root, the way a new machine would run it:
#
#   sudo scripts/in-fresh-root.sh CMD [ARGS...]
#
# debootstrap makes a minimal ("minbase") bookworm root in a temporary folder,
# the repository's files are copied to /src in it, and CMD runs there as root
# with CI=true and a clean environment. Nothing the host has installed leaks in,
# so whatever CMD needs must come from scripts/deps.sh. The root is thrown away
# afterwards, and every mount with it, also when CMD fails or the run is
# interrupted. The exit status is CMD's.
#
# The root shares the host's network (apt needs it) and the host's /tmp: X
# display numbers are a machine-wide resource (the abstract X sockets belong to
# the network), and xvfb-run picks a free one by the lock files in /tmp, so
# virtual X servers inside and outside the root must see the same lock files.
#
# Downloads are kept between runs in $TARVO_CACHE_DIR (default
# /var/cache/tarvo-ci): debootstrap's and apt's .deb files (apt's are linked
# into the root and back), and whatever later scripts keep there. Inside the root the same folder is at the same path and
# TARVO_CACHE_DIR names it.
#
# The mirror comes from this machine's apt sources (the entry serving Debian's
# main suite, and the security suite's entry); TARVO_MIRROR and
# TARVO_SECURITY_MIRROR override them.
set -euo pipefail

SUITE=bookworm
KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg
CACHE=${TARVO_CACHE_DIR:-/var/cache/tarvo-ci}
SRC_IN_ROOT=/src

log() { echo "in-fresh-root: $*" >&2; }
die() {
    log "$*"
    exit 2
}

# Processes whose root is ours were all started by this run. They go before
# any unmount: once the root's mount is detached, they no longer show where
# they run.
root_pids() {
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$ROOT" ] && echo "${p#/proc/}"
    done
    return 0
}
stop_root_processes() {
    local pids i
    pids=$(root_pids)
    [ -n "$pids" ] || return 0
    kill $pids 2>/dev/null
    for i in 1 2 3 4 5 6 7 8 9 10; do
        sleep 0.3
        pids=$(root_pids)
        [ -n "$pids" ] || return 0
    done
    kill -KILL $pids 2>/dev/null
    return 0
}

# Links each .deb of folder $1 into folder $2 unless $2 has it. Each root gets
# its own apt archive folder, filled from the cache and emptied back into it:
# sharing one would make runs at the same time fail on apt's lock.
link_debs() {
    local f name
    for f in "$1"/*.deb; do
        [ -f "$f" ] || continue
        name=${f##*/}
        [ -e "$2/$name" ] && continue
        ln "$f" "$2/$name" 2>/dev/null ||
            { cp "$f" "$2/.$name.part" && mv "$2/.$name.part" "$2/$name"; } || return 1
    done
}

# ---- inside a private mount namespace: mount, enter, run -------------------
# Every mount below lives in this namespace only and goes when it ends; the
# trap unmounts them anyway so that nothing outlives CMD.
if [ -n "${_TARVO_FRESH_ROOT:-}" ]; then
    ROOT=$_TARVO_FRESH_ROOT
    unset _TARVO_FRESH_ROOT
    trap 'stop_root_processes; umount -R "$ROOT" 2>/dev/null || umount -R -l "$ROOT" 2>/dev/null || true' EXIT
    # `ip netns exec` makes / a slave mount; in a chroot that needs / to be a mount.
    mount --bind "$ROOT" "$ROOT"
    mount --bind /proc "$ROOT/proc"
    mount --bind /sys "$ROOT/sys"
    mount --bind /dev "$ROOT/dev"
    mount --bind /dev/pts "$ROOT/dev/pts"
    mount -t tmpfs -o nosuid,nodev,mode=1777 tmpfs "$ROOT/dev/shm"
    # A fresh /run, as after a boot: `ip netns add` keeps its mounts in /run/netns.
    mount -t tmpfs -o nosuid,nodev,mode=755 tmpfs "$ROOT/run"
    install -d -m 1777 "$ROOT/run/lock"
    mount --bind /tmp "$ROOT/tmp"
    [ -e "$ROOT/etc/resolv.conf" ] || : >"$ROOT/etc/resolv.conf"
    [ -e /etc/resolv.conf ] && mount --bind /etc/resolv.conf "$ROOT/etc/resolv.conf"
    install -d "$ROOT$CACHE"
    mount --bind "$CACHE" "$ROOT$CACHE"

    set +e
    chroot "$ROOT" /usr/bin/env -i \
        HOME=/root \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 \
        TERM="${TERM:-dumb}" \
        CI=true \
        TARVO_CACHE_DIR="$CACHE" \
        /bin/bash -c 'cd "$0" && exec "$@"' "$SRC_IN_ROOT" "$@" </dev/null
    exit $?
fi

# ---- on the host -------------------------------------------------------------
[ $# -gt 0 ] || die "usage: $0 CMD [ARGS...]"
[ "$(id -u)" = 0 ] || die "needs root (debootstrap, chroot and mounts)"
SRC=$(cd "$(dirname "$0")/.." && pwd)
SELF="$SRC/scripts/$(basename "$0")"
t_start=$(date +%s)

# What the host needs, by command: a bare host may lack even mount.
host_missing=()
need() { # COMMAND PACKAGE
    command -v "$1" >/dev/null || host_missing+=("$2")
}
need debootstrap debootstrap
need mount mount
need umount mount
need findmnt util-linux
need unshare util-linux
need awk mawk
[ -s "$KEYRING" ] || host_missing+=(debian-archive-keyring)
# debootstrap downloads with the host's tools; an https mirror needs the CAs.
if grep -qs 'https:' /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources &&
    [ ! -d /etc/ssl/certs ]; then
    host_missing+=(ca-certificates)
fi
if [ ${#host_missing[@]} -gt 0 ]; then
    log "installing on the host: ${host_missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends "${host_missing[@]}" </dev/null
fi
[ -s "$KEYRING" ] || die "no archive keyring at $KEYRING"

. "$(dirname "${BASH_SOURCE[0]}")/apt-mirror.sh"
apt_mirror || die "no apt source of this release's main suite in /etc/apt: set TARVO_MIRROR"
log "mirror $MIRROR${SECURITY:+, security $SECURITY}"

# ---- the root, and its removal ---------------------------------------------
install -d "$CACHE/debootstrap" "$CACHE/apt/archives"
ROOT=$(mktemp -d "${TARVO_ROOT_PARENT:-/var/tmp}/tarvo-root.XXXXXX")
chmod 755 "$ROOT" # it becomes /, which every user must be able to enter (apt's _apt)
CHILD=

cleanup() {
    local rc=$?
    trap - EXIT INT TERM HUP
    set +e
    stop_root_processes
    if [ -n "$CHILD" ]; then
        kill "$CHILD" 2>/dev/null
        wait "$CHILD" 2>/dev/null
    fi
    [ -d "$ROOT/var/cache/apt/archives" ] && link_debs "$ROOT/var/cache/apt/archives" "$CACHE/apt/archives"
    # The mounts lived in the child's namespace; never delete through one.
    if findmnt -rn -o TARGET | grep -q "^$ROOT\(/\|$\)"; then
        umount -R "$ROOT" 2>/dev/null || umount -R -l "$ROOT" 2>/dev/null || true
    fi
    if findmnt -rn -o TARGET | grep -q "^$ROOT\(/\|$\)"; then
        log "left $ROOT in place: something is still mounted there"
    else
        rm -rf --one-file-system "$ROOT"
    fi
    log "total $(($(date +%s) - t_start)) s, exit status $rc"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

t0=$(date +%s)
extra=()
case "$MIRROR$SECURITY" in *https:*) extra+=(--include=ca-certificates) ;; esac
log "debootstrap --variant=minbase $SUITE into $ROOT"
debootstrap --variant=minbase --keyring="$KEYRING" --cache-dir="$CACHE/debootstrap" \
    "${extra[@]}" "$SUITE" "$ROOT" "$MIRROR" >"$ROOT.debootstrap.log" 2>&1 ||
    { tail -n 30 "$ROOT.debootstrap.log" >&2; rm -f "$ROOT.debootstrap.log"; die "debootstrap failed"; }
rm -f "$ROOT.debootstrap.log"
log "[ figure ] debootstrap: $(($(date +%s) - t0)) s"

{
    echo "deb $MIRROR $SUITE main"
    echo "deb $MIRROR $SUITE-updates main"
    [ -z "$SECURITY" ] || echo "deb $SECURITY $SUITE-security main"
} >"$ROOT/etc/apt/sources.list"

# The repository's files as a fresh clone has them: tracked and new ones, no
# build folders and nothing ignored.
install -d "$ROOT$SRC_IN_ROOT"
if command -v git >/dev/null && git -C "$SRC" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$SRC" ls-files -z --cached --others --exclude-standard |
        (cd "$SRC" && while IFS= read -r -d '' f; do
            [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"
        done) |
        tar -C "$SRC" --null -T - -cf - | tar -C "$ROOT$SRC_IN_ROOT" -xf -
else
    tar -C "$SRC" --exclude='./build*' --exclude=./out -cf - . | tar -C "$ROOT$SRC_IN_ROOT" -xf -
fi

link_debs "$CACHE/apt/archives" "$ROOT/var/cache/apt/archives"

t0=$(date +%s)
log "running in the root: $*"
_TARVO_FRESH_ROOT=$ROOT TARVO_CACHE_DIR=$CACHE unshare --mount --propagation private -- "$SELF" "$@" &
CHILD=$!
set +e
wait "$CHILD"
rc=$?
set -e
CHILD=
log "[ figure ] command in the root: $(($(date +%s) - t0)) s"
exit "$rc"
