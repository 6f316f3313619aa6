#!/usr/bin/env bash
# The hardening of the Windows programs, read from the files the build ships
# (no Wine):
#   - every PE file (the programs, Uninstall.exe, the setup) asks for ASLR
#     with 64-bit addresses (DYNAMIC_BASE, HIGH_ENTROPY_VA) and DEP
#     (NX_COMPAT);
#   - the programs built here carry the stack protector (its guard, and
#     __stack_chk_fail called from functions of their own, and in the desktop
#     program from wxWidgets' functions too);
#   - every C++ file of the build was compiled with _FORTIFY_SOURCE=2 and the
#     stack protector (the build's compile commands: a call that needs no
#     check leaves no trace in the file), and the checked copies (__*_chk)
#     are there where a call needed one.
# Prints each file's DllCharacteristics, its calls of __stack_chk_fail and
# its checked copies.
#
# Usage: hardening_test.sh BUILD-WINDOWS-DIR
set -euo pipefail
BUILD=${1:?the Windows build folder}
OBJDUMP=x86_64-w64-mingw32-objdump
NM=x86_64-w64-mingw32-nm
command -v "$OBJDUMP" >/dev/null || { echo "SKIP: $OBJDUMP is not installed"; exit 77; }
fail=0
bad() {
    echo "FAIL: $*"
    fail=1
}

for f in "$BUILD"/windows-files/*.exe "$BUILD"/tarvo-lister-*-win64-setup.exe; do
    name=$(basename "$f")
    flags=$("$OBJDUMP" -p "$f" | awk '/^DllCharacteristics/ { on = 1; print $2; next }
                                       on && /^\t/ { print $1; next } { on = 0 }' | tr '\n' ' ')
    echo "$name: DllCharacteristics $flags"
    for want in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
        grep -qw "$want" <<<"$flags" || bad "$name lacks $want"
    done
done

all_chk=
for f in "$BUILD"/windows-files/{TARVOlister,tarvo-find,Uninstall}.exe; do
    name=$(basename "$f")
    symbols=$("$NM" "$f")
    grep -qw __stack_chk_fail <<<"$symbols" && grep -qw __stack_chk_guard <<<"$symbols" ||
        bad "$name has no stack protector"
    chk=$(grep -oE ' T __[a-z]+_chk$' <<<"$symbols" | awk '{ print $2 }' | tr '\n' ' ' || true)
    all_chk+=$chk
    # The protector is in the program's own code: its functions call it.
    protected=$("$OBJDUMP" -d --no-show-raw-insn "$f" | grep -c 'call.*<__stack_chk_fail>' || true)
    echo "$name: $protected calls of __stack_chk_fail; checked copies: ${chk:-none}"
    [ "$protected" -gt 1 ] || bad "$name: no function calls __stack_chk_fail"
done
[ -n "$all_chk" ] || bad "no program carries a checked copy of _FORTIFY_SOURCE"

# wxWidgets, most of the desktop program, is compiled with the same protector
# (scripts/build-wx-windows.sh): its own functions (wx-prefixed classes and
# free functions) call it too.
wx_protected=$("$OBJDUMP" -d --no-show-raw-insn "$BUILD/windows-files/TARVOlister.exe" | awk '
    /^[0-9a-f]+ <.*>:$/ { fn = $2; next }
    /call.*<__stack_chk_fail/ && fn ~ /^<_ZN?K?[0-9]+wx/ && !(fn in seen) { seen[fn] = 1; n++ }
    END { print n + 0 }')
echo "TARVOlister.exe: $wx_protected of wxWidgets' functions call __stack_chk_fail"
[ "$wx_protected" -gt 10 ] || bad "wxWidgets in TARVOlister.exe was built without the stack protector"

unflagged=$(python3 - "$BUILD/compile_commands.json" <<'PY'
import json, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith((".cpp", ".c")):
        command = entry["command"]
        if "-D_FORTIFY_SOURCE=2" not in command or "-fstack-protector-strong" not in command:
            print(entry["file"])
PY
)
[ -z "$unflagged" ] || bad "compiled without _FORTIFY_SOURCE=2 or the stack protector: $unflagged"
echo "every C++ file compiled with _FORTIFY_SOURCE=2 and -fstack-protector-strong"
[ "$fail" = 0 ] && echo PASS
exit "$fail"
