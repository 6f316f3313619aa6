#!/usr/bin/env bash
# Checks the Debian package as a user would meet it:
#
#   sudo packaging/linux/test-package.sh BUILD_DIR|PACKAGE.deb
#
# builds the package in BUILD_DIR (cpack) unless given one, checks the launcher entry with
# desktop-file-validate and the metainfo with appstreamcli, runs lintian (no error
# and no warning) and hardening-check on its programs, then installs the
# package with `apt-get install ./FILE.deb` into a clean Debian 12 root of its
# own (scripts/in-fresh-root.sh; this works from inside such a root as well,
# which is how CI runs it), and there starts the installed tarvo-lister once
# under Xvfb and waits for its window. The program runs in an empty network
# namespace, so nothing it might send leaves the root.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
ARG=${1:?build folder or .deb}
CACHE=${TARVO_CACHE_DIR:-/var/cache/tarvo-ci}

echo "== package: checking the launcher entry and the metainfo"
desktop-file-validate "$SRC/packaging/linux/net.tarvo.Lister.desktop"
appstreamcli validate --no-net "$SRC/packaging/linux/net.tarvo.Lister.metainfo.xml"

if [ -f "$ARG" ]; then
    DEB=$(realpath "$ARG")
else
    echo "== package: cpack"
    BUILD=$(cd "$ARG" && pwd)
    rm -f "$BUILD"/tarvo-lister_*.deb
    (cd "$BUILD" && cpack -G DEB >/dev/null)
    DEB=$(ls "$BUILD"/tarvo-lister_*.deb)
fi
dpkg-deb -f "$DEB" Package Version Depends

# Debian's own checks: lintian with no error and no warning (its info tags are
# shown), and hardening-check on each program as the package ships it.
echo "== package: lintian"
lintian --fail-on error,warning --display-info "$DEB"
echo "== package: hardening-check"
EXTRACT=$(mktemp -d)
dpkg-deb -x "$DEB" "$EXTRACT"
rc=0
# Not control-flow integrity: Debian 12's own C runtime (crt1.o) carries no
# such marking, so no program linked on it has it (/usr/bin/ls neither).
for p in tarvo-lister tarvo-find tarvo-unitsim; do
    hardening-check --nocfprotection "$EXTRACT/usr/bin/$p" || rc=1
done
rm -rf "$EXTRACT"
[ $rc = 0 ] || { echo "FAIL: hardening-check"; exit 1; }

if [ "$(id -u)" != 0 ]; then
    echo "SKIP: installing into a clean root needs root"
    exit 0
fi

# The clean root sees the cache folder at the same path: the package goes there.
install -d "$CACHE"
DROP=$(mktemp -d "$CACHE/package-test.XXXXXX")
trap 'rm -rf "$DROP"' EXIT
cp "$DEB" "$SRC/tests/support/first-window.sh" "$DROP/"
chmod 755 "$DROP"
chmod 644 "$DROP"/*.deb
cat >"$DROP/in-root.sh" <<'EOF'
#!/bin/bash
set -euo pipefail
DEB=$(ls "$(dirname "$0")"/tarvo-lister_*.deb)
# /tmp is shared with the machine outside the root: everything goes in a folder of its own.
T=$(mktemp -d)
export T
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
echo "-- apt-get install ./$(basename "$DEB")"
apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends "$DEB" >$T/apt.log 2>&1 ||
    { tail -n 30 $T/apt.log; exit 1; }
# Every library the programs need came with the package's dependencies,
# before anything else is installed for the check itself.
for p in tarvo-lister tarvo-find tarvo-unitsim; do
    if ldd "/usr/bin/$p" | grep 'not found'; then
        echo "FAIL: /usr/bin/$p lacks libraries"
        exit 1
    fi
done
tarvo-find --help >/dev/null
tarvo-unitsim --version
# The desktop program answers its options with no display at all.
env -u DISPLAY tarvo-lister --version
env -u DISPLAY tarvo-lister --help | grep -q '^Usage: tarvo-lister'
for p in tarvo-lister tarvo-find tarvo-unitsim; do
    test -s /usr/share/man/man1/$p.1.gz
done
zcat /usr/share/man/man1/tarvo-find.1.gz | grep -q '^\.SH "EXIT STATUS"'
test -f /usr/share/bash-completion/completions/tarvo-find
test -f /usr/share/bash-completion/completions/tarvo-unitsim
grep -q '^License: Expat' /usr/share/doc/tarvo-lister/copyright
test -f /usr/share/doc/tarvo-lister/changelog.gz
test -f /usr/share/applications/net.tarvo.Lister.desktop
test -f /usr/share/icons/hicolor/48x48/apps/tarvo-lister.png
test -f /usr/share/metainfo/net.tarvo.Lister.metainfo.xml
# The --watch service is installed, and left for the administrator to enable.
test -f /usr/lib/systemd/system/tarvo-find-watch.service
if ls /etc/systemd/system/*.wants/tarvo-find-watch.service 2>/dev/null; then
    echo "FAIL: the package enabled tarvo-find-watch.service"
    exit 1
fi
test -f /usr/share/doc/tarvo-lister/monitoring.md
test -f /usr/share/doc/tarvo-lister/tarvo-find-watch.schema.json
echo "-- the check's own tools: Xvfb, xdotool"
apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends xvfb xauth xdotool >$T/apt.log 2>&1 ||
    { tail -n 30 $T/apt.log; exit 1; }
# No network at all for the program: an empty namespace.
"$(dirname "$0")/first-window.sh" tarvo-lister
echo "-- the installed tarvo-lister showed its window"
echo PASS
EOF
chmod 755 "$DROP/in-root.sh"
echo "== package: installing into a clean Debian 12 root"
"$SRC/scripts/in-fresh-root.sh" "$DROP/in-root.sh"
