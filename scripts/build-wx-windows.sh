#!/usr/bin/env bash
# Builds wxWidgets 3.2 for Windows from Debian's own source package, with
# mingw-w64, as static libraries with only what the desktop program uses, and
# keeps the result in a cache folder outside the clone, keyed by the source
# version and the configuration. A second run finds it there and builds nothing.
#
# Usage: scripts/build-wx-windows.sh     (prints the wx-config to use, last line)
#   TARVO_CACHE_DIR   the cache folder (default ~/.cache/tarvo)
#   JOBS              parallel make jobs (default: the number of cores)
#
# The machine's apt sources list only binary packages; the source package is
# fetched through a private apt configuration (sources, lists and cache of our
# own, with deb-src entries made from the machine's own mirror at run time),
# so the system's apt configuration stays untouched.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/apt-mirror.sh"
CACHE=${TARVO_CACHE_DIR:-$HOME/.cache/tarvo}
JOBS=${JOBS:-$(nproc)}
HOST=x86_64-w64-mingw32
SUITE=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")

log() { echo "build-wx-windows: $*" >&2; }

# What the program does not use is left out: of wx's libraries only base and
# core are built (no net, qa, xml or html), and the core goes without the
# controls and frameworks the Windows program and its tests never reach
# (grid, data view, calendars, printing, help, document/view...). Debian's
# source lacks the bundled png/jpeg/tiff/zlib/expat, so those go too.
# The library is most of the desktop program, so it is compiled with the
# hardening of our own Windows code (cmake/Hardening.cmake); configure's link
# tests need libssp for the checked copies, hence the same flag in LDFLAGS.
CONFIGURE=(
    --host=$HOST --build=x86_64-linux-gnu --disable-shared --disable-debug --with-msw
    --without-libpng --without-libjpeg --without-libtiff --without-expat --with-zlib=no
    --without-regex --without-opengl --without-liblzma --disable-webview --disable-mediactrl
    --disable-xrc --disable-richtext --disable-stc --disable-aui --disable-propgrid
    --disable-ribbon --disable-html --disable-svg
    --disable-sockets --disable-protocols --disable-url --disable-fs_inet --disable-webrequest
    --disable-debugreport --disable-grid --disable-dataviewctrl --disable-treelist
    --disable-calendar --disable-datepick --disable-timepick --disable-animatectrl
    --disable-wizarddlg --disable-splash --disable-sound --disable-joystick --disable-mdi
    --disable-mdidoc --disable-docview --disable-printarch --disable-postscript --disable-help
    --disable-mshtmlhelp --disable-taskbaricon --disable-tipdlg --disable-richtooltip
    --disable-notifmsg --disable-fswatcher
    CPPFLAGS=-D_FORTIFY_SOURCE=2 CFLAGS=-fstack-protector-strong
    CXXFLAGS=-fstack-protector-strong LDFLAGS=-fstack-protector-strong
)

APT=$CACHE/apt-source
mkdir -p "$APT/lists/partial" "$APT/archives/partial" "$APT/sources.list.d"
apt_mirror || { log "no Debian entry in this machine's apt sources: set TARVO_MIRROR"; exit 2; }
{
    echo "deb-src $MIRROR $SUITE main"
    echo "deb-src $MIRROR $SUITE-updates main"
    [ -z "$SECURITY" ] || echo "deb-src $SECURITY $SUITE-security main"
} >"$APT/sources.list"
APT_OPTS=(
    -o Dir::Etc::SourceList="$APT/sources.list"
    -o Dir::Etc::SourceParts="$APT/sources.list.d"
    -o Dir::State::Lists="$APT/lists"
    -o Dir::Cache::Archives="$APT/archives"
    -o Dir::Cache::pkgcache="" -o Dir::Cache::srcpkgcache=""
    -o APT::Sandbox::User=root
)
# The newest lists are needed only when nothing is cached for them yet.
if ! apt-get "${APT_OPTS[@]}" -qq --print-uris source wxwidgets3.2 >/dev/null 2>&1; then
    log "apt-get update (private lists in $APT)"
    apt-get "${APT_OPTS[@]}" -qq update
fi
VERSION=$(apt-get "${APT_OPTS[@]}" -qq --print-uris source wxwidgets3.2 |
    awk '/\.dsc/ { sub(/^.*_/, "", $2); sub(/\.dsc$/, "", $2); print $2; exit }')
[ -n "$VERSION" ] || { log "no source package wxwidgets3.2 found"; exit 2; }
KEY=$(printf '%s\n' "$VERSION" "$($HOST-g++-posix -dumpfullversion)" "${CONFIGURE[@]}" |
    sha256sum | cut -c1-12)
PREFIX=$CACHE/wx-msw-$VERSION-$KEY
# One build at a time: a second run (scripts/test.sh starts one early, in the
# background) waits for the first and then finds its result.
exec 9>"$CACHE/wx-msw-$VERSION-$KEY.lock"
flock 9
if [ -x "$PREFIX/bin/wx-config" ]; then
    log "cached: $PREFIX"
    echo "$PREFIX/bin/wx-config"
    exit 0
fi

WORK=$(mktemp -d "$CACHE/wx-build.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
log "wxwidgets3.2 $VERSION: fetching the source"
(cd "$WORK" && apt-get "${APT_OPTS[@]}" -qq source wxwidgets3.2 >/dev/null)
SRC=$(find "$WORK" -mindepth 1 -maxdepth 1 -type d -name 'wxwidgets3.2-*' | head -n1)
[ -n "$SRC" ] || { log "the source did not unpack"; exit 2; }
t0=$(date +%s)
mkdir "$WORK/build"
log "configure"
(cd "$WORK/build" && "$SRC/configure" --prefix="$PREFIX.partial" "${CONFIGURE[@]}" \
    >"$WORK/configure.log" 2>&1) || { tail -n 40 "$WORK/configure.log" >&2; exit 1; }
log "make -j$JOBS (about 20 minutes on two cores)"
(cd "$WORK/build" && make -j"$JOBS" >"$WORK/make.log" 2>&1 && make install >>"$WORK/make.log" 2>&1) ||
    { tail -n 40 "$WORK/make.log" >&2; exit 1; }
# wx-config names its prefix; it is moved into place only once complete.
sed -i "s|$PREFIX.partial|$PREFIX|g" "$PREFIX.partial/bin/wx-config" \
    "$PREFIX.partial"/lib/wx/config/* 2>/dev/null || true
rm -rf "$PREFIX"
mv "$PREFIX.partial" "$PREFIX"
log "[ figure ] wxWidgets for Windows built in $(($(date +%s) - t0)) s"
echo "$PREFIX/bin/wx-config"
