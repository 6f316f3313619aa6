#!/usr/bin/env bash
# The desktop program's start as a shell and a dock meet it: --help, --version
# and a bad option are answered without any display, and the window carries
# the name of its launcher (WM_CLASS, read with xprop, against the desktop
# entry), so that docks show it under the launcher's icon.
#
#   lister_start_test.sh TARVO_LISTER DESKTOP_ENTRY VERSION
set -euo pipefail
LISTER=${1:?path to tarvo-lister}
DESKTOP=${2:?path to the .desktop entry}
VERSION=${3:?the version}
for tool in xvfb-run xprop xdotool; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail=0

# check WHAT STATUS OUT_LINE1 ERR_LINE1 ARGS...: the program without a display.
check() {
    local what=$1 want_rc=$2 want_out=$3 want_err=$4
    shift 4
    local rc=0
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$T" "$LISTER" "$@" >"$T/out" 2>"$T/err" || rc=$?
    local out err
    out=$(head -n1 "$T/out")
    err=$(head -n1 "$T/err")
    if [ "$rc" != "$want_rc" ] || [ "$out" != "$want_out" ] || [ "$err" != "$want_err" ]; then
        echo "FAIL: $what: status $rc, stdout [$out], stderr [$err];" \
            "want $want_rc, [$want_out], [$want_err]"
        fail=1
    else
        echo "ok: $what"
    fi
}
USAGE="Usage: tarvo-lister [OPTION]... [FILE]"
check "--help" 0 "$USAGE" "" --help
check "-h" 0 "$USAGE" "" -h
check "--version" 0 "tarvo-lister $VERSION" "" --version
check "--help after GTK's own options" 0 "$USAGE" "" --display :9 --name=x --help
check "an unknown option" 2 "" "tarvo-lister: unknown option --bogus" --bogus
check "an unknown option before --help" 2 "" "tarvo-lister: unknown option -x" -x --help
# A real start without a display: the toolkit's complaint, led by the name.
check "no display" 255 "" "tarvo-lister: Unable to initialize GTK+, is DISPLAY set properly?"
grep -q "$USAGE" "$T/err" && { echo "FAIL: usage printed for a missing display"; fail=1; }
[ $fail = 0 ] || exit 1

# The window's class against the launcher: the instance name is the desktop
# id (also GTK's application id on Wayland), the class is StartupWMClass.
desktop_id=$(basename "$DESKTOP" .desktop)
wm_class=$(sed -n 's/^StartupWMClass=//p' "$DESKTOP")
cat >"$T/run.sh" <<RUN
#!/bin/bash
HOME=$T GDK_BACKEND=x11 NO_AT_BRIDGE=1 "$LISTER" >"$T/lister.log" 2>&1 &
pid=\$!
win=
for _ in \$(seq 1 400); do
    win=\$(xdotool search --onlyvisible --name '^TARVO lister\$' 2>/dev/null | head -n1) || true
    [ -n "\$win" ] && break
    kill -0 \$pid 2>/dev/null || break
    sleep 0.05
done
[ -n "\$win" ] && xprop -id "\$win" WM_CLASS
kill \$pid 2>/dev/null
wait \$pid 2>/dev/null
exit 0
RUN
chmod 755 "$T/run.sh"
got=$(xvfb-run -a -s "-screen 0 1280x1024x24" "$T/run.sh")
want="WM_CLASS(STRING) = \"$desktop_id\", \"$wm_class\""
if [ "$got" != "$want" ]; then
    echo "FAIL: the window's [$got], want [$want] (from $DESKTOP)"
    cat "$T/lister.log"
    exit 1
fi
echo "ok: $got"
echo PASS
