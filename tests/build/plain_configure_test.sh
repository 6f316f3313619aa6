#!/usr/bin/env bash
# A build off Debian: configure and build tarvo-find where dpkg-buildflags and
# help2man are missing (hidden in a mount namespace of this test's own, each
# covered by a file that cannot be run). The configure warns about both and
# goes on; the program is hardened with the compiler's own flags (checked with
# hardening-check where devscripts is installed), no manual page is made, and
# warnings are not errors.
#
#   plain_configure_test.sh SOURCE_DIR
set -euo pipefail
SRC=$(cd "${1:?source folder}" && pwd)
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: hiding the tools needs root (a mount namespace)"
    exit 77
fi
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() {
    echo "FAIL: $*"
    cat "$T/configure.log" 2>/dev/null || true
    exit 1
}

: >"$T/not-a-program"
chmod 644 "$T/not-a-program"
unshare --mount --propagation private -- bash -c '
    set -euo pipefail
    for tool in dpkg-buildflags help2man; do
        for dir in ${PATH//:/ }; do
            [ -e "$dir/$tool" ] && mount --bind "$2/not-a-program" "$dir/$tool"
        done
        for dir in ${PATH//:/ }; do
            [ -x "$dir/$tool" ] && { echo "$dir/$tool can still be run"; exit 1; }
        done
    done
    cmake -S "$1" -B "$2/build" -G Ninja -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCH=OFF \
        -DTARVO_MAN_PAGES=ON >"$2/configure.log" 2>&1
    cmake --build "$2/build" --target tarvo-find >"$2/build.log" 2>&1 || { cat "$2/build.log"; exit 1; }
' hide "$SRC" "$T" || fail "the configure or the build failed"

grep -q 'dpkg-buildflags is missing' "$T/configure.log" || fail "no warning about dpkg-buildflags"
grep -q 'help2man is missing' "$T/configure.log" || fail "no warning about help2man"
grep -q 'man_pages' "$T/build/build.ninja" && fail "the manual pages are still made"
python3 - "$T/build/compile_commands.json" <<'PY' || fail "the compiler's hardening flags are missing"
import json, sys
# tarvo-find's own code: cli/FindCli.cpp, or the unity batch that holds it.
commands = [c["command"] for c in json.load(open(sys.argv[1]))
            if c["file"].endswith("cli/FindCli.cpp") or "/cli/CMakeFiles/" in c["file"]]
assert commands, "no compile command for tarvo-find's code"
for flag in ("-fstack-protector-strong", "-D_FORTIFY_SOURCE=2", "-Werror=format-security"):
    assert flag in commands[0], flag
PY
# Warnings stop only the builds that ask for it (TARVO_WERROR).
python3 - "$T/build/compile_commands.json" <<'PY' || fail "a plain build turns warnings into errors"
import json, sys
for c in json.load(open(sys.argv[1])):
    assert "-Werror" not in c["command"].split(), c["file"]
PY
if command -v hardening-check >/dev/null; then
    # Not control-flow integrity: Debian 12's own C runtime carries none.
    hardening-check --nocfprotection "$T/build/bin/tarvo-find" || fail "hardening-check"
fi
echo PASS
