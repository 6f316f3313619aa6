#!/usr/bin/env bash
# Checks the Debian package as a user would meet it:
#
#   sudo packaging/linux/test-package.sh BUILD_DIR|PACKAGE.deb
#
# builds the package in BUILD_DIR (cpack) unless given one, checks the launcher entry with
# desktop-file-validate and the metainfo with appstreamcli as the package ships
# them (each language's texts merged in), and that it carries the desktop
# program's catalog of every language, runs lintian (no error
# and no warning) and hardening-check on its programs, then installs the
# package with `apt-get install ./FILE.deb` into a clean Debian 12 root of its
# own (scripts/in-fresh-root.sh; this works from inside such a root as well,
# which is how CI runs it), and there starts the installed tarvo-lister once
# under Xvfb and waits for its window, then once more in German, where its
# About box must carry the German catalog's title. The program runs in an empty network
# namespace, so nothing it might send leaves the root.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
ARG=${1:?build folder or .deb}
CACHE=${TARVO_CACHE_DIR:-/var/cache/tarvo-ci}

if [ -f "$ARG" ]; then
    DEB=$(realpath "$ARG")
else
    echo "== package: cpack"
    BUILD=$(cd "$ARG" && pwd)
    rm -f "$BUILD"/tarvo-lister_*.deb
    (cd "$BUILD" && cpack -G DEB >/dev/null)
    DEB=$(ls "$BUILD"/tarvo-lister_*.deb)
fi
dpkg-deb -f "$DEB" Package Version Depends Recommends
# wx's own texts in the user's language come with Debian's catalogs of wx.
dpkg-deb -f "$DEB" Recommends | grep -qw 'wx3\.2-i18n' ||
    { echo "FAIL: the package does not recommend wx3.2-i18n"; exit 1; }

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
[ $rc = 0 ] || { echo "FAIL: hardening-check"; exit 1; }

echo "== package: the launcher entry, the metainfo and the catalogs it ships"
desktop-file-validate "$EXTRACT/usr/share/applications/net.tarvo.Lister.desktop"
appstreamcli validate --no-net "$EXTRACT/usr/share/metainfo/net.tarvo.Lister.metainfo.xml"
LANGS=$(grep -v '^#' "$SRC/po/LINGUAS")
for lang in $LANGS; do
    mo=usr/share/locale/$lang/LC_MESSAGES/tarvo-lister.mo
    msgunfmt "$EXTRACT/$mo" >/dev/null 2>&1 || { echo "FAIL: the package lacks /$mo"; exit 1; }
    grep -q "^Comment\[$lang\]=" "$EXTRACT/usr/share/applications/net.tarvo.Lister.desktop" ||
        { echo "FAIL: the launcher entry has no Comment in $lang"; exit 1; }
    grep -q "<summary xml:lang=\"$lang\">" "$EXTRACT/usr/share/metainfo/net.tarvo.Lister.metainfo.xml" ||
        { echo "FAIL: the metainfo has no summary in $lang"; exit 1; }
done
echo "catalogs, launcher entry and metainfo in: $(echo $LANGS)"
# The About box's title in German, as the installed program must show it.
ABOUT_DE=$(/usr/bin/python3 -c 'import gettext, sys
print(gettext.translation("tarvo-lister", sys.argv[1], ["de"]).gettext("About TARVO lister"))' \
    "$EXTRACT/usr/share/locale")
[ "$ABOUT_DE" != "About TARVO lister" ] || { echo "FAIL: no German title of the About box"; exit 1; }
# Its menu keys, from the same catalog: the letters after "&".
MNEMONICS_DE=$(/usr/bin/python3 -c 'import gettext, sys
t = gettext.translation("tarvo-lister", sys.argv[1], ["de"])
print(" ".join(t.gettext(m).split("&")[1][0].lower() for m in ("&Help", "&About TARVO lister...")))' \
    "$EXTRACT/usr/share/locale")
rm -rf "$EXTRACT"

if [ "$(id -u)" != 0 ]; then
    echo "SKIP: installing into a clean root needs root"
    exit 0
fi

# The clean root sees the cache folder at the same path: the package goes there.
install -d "$CACHE"
DROP=$(mktemp -d "$CACHE/package-test.XXXXXX")
trap 'rm -rf "$DROP"' EXIT
cp "$DEB" "$SRC/tests/support/first-window.sh" "$DROP/"
printf '%s\n' "$ABOUT_DE" >"$DROP/about-de.txt"
printf '%s\n' "$MNEMONICS_DE" >"$DROP/mnemonics-de.txt"
printf '%s\n' $LANGS >"$DROP/languages.txt"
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
for lang in $(cat "$(dirname "$0")/languages.txt"); do
    test -s /usr/share/locale/$lang/LC_MESSAGES/tarvo-lister.mo
done
# The --watch service is installed, and left for the administrator to enable.
test -f /usr/lib/systemd/system/tarvo-find-watch.service
if ls /etc/systemd/system/*.wants/tarvo-find-watch.service 2>/dev/null; then
    echo "FAIL: the package enabled tarvo-find-watch.service"
    exit 1
fi
test -f /usr/share/doc/tarvo-lister/monitoring.md
test -f /usr/share/doc/tarvo-lister/tarvo-find-watch.schema.json
test -f /usr/share/doc/tarvo-lister/examples/tarvo-find.rules.yml
echo "-- the check's own tools: Xvfb, xdotool"
apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends xvfb xauth xdotool >$T/apt.log 2>&1 ||
    { tail -n 30 $T/apt.log; exit 1; }
# No network at all for the program: an empty namespace.
"$(dirname "$0")/first-window.sh" tarvo-lister
echo "-- the installed tarvo-lister showed its window"
# In German (no locale generated: the program picks its catalog from LANG),
# Help > About by its German keys shows the German title.
read -r -a keys <"$(dirname "$0")/mnemonics-de.txt"
LANG=de_DE.UTF-8 "$(dirname "$0")/first-window.sh" tarvo-lister \
    "$(cat "$(dirname "$0")/about-de.txt")" "alt+${keys[0]}" "${keys[1]}"
echo "-- in German, the installed tarvo-lister speaks German"
echo PASS
EOF
chmod 755 "$DROP/in-root.sh"
echo "== package: installing into a clean Debian 12 root"
"$SRC/scripts/in-fresh-root.sh" "$DROP/in-root.sh"
