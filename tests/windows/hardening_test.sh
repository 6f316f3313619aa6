#!/usr/bin/env bash
# The hardening of the Windows programs, read from the files the build ships
# (no Wine):
#   - every PE file (the programs, Uninstall.exe, the NSIS uninstaller it
#     carries, the setup) asks for DEP (NX_COMPAT), and asks for ASLR
#     (DYNAMIC_BASE, HIGH_ENTROPY_VA) only with relocation data to move it
#     by: a base-relocation directory (data directory 5) that is not empty,
#     and a .reloc section. Without them Windows loads it where it was linked
#     all the same. (The MSI installs the same files as windows-files/.)
#   - the programs built here ask for ASLR with 64-bit addresses, and so
#     carry that data;
#   - the programs built here carry the stack protector (its guard, and
#     __stack_chk_fail called from functions of their own, and in the desktop
#     program from wxWidgets' functions too);
#   - every C++ file of the build was compiled with _FORTIFY_SOURCE=2 and the
#     stack protector (the build's compile commands: a call that needs no
#     check leaves no trace in the file), and the checked copies (__*_chk)
#     are there where a call needed one.
# Prints each file's DllCharacteristics and relocation data, its calls of
# __stack_chk_fail and its checked copies.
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

ours=" TARVOlister.exe tarvo-find.exe Uninstall.exe "
shipped=("$BUILD"/windows-files/*.exe)
for setup in "$BUILD"/tarvo-lister-*-win64-setup.exe; do
    version=${setup##*/tarvo-lister-}
    shipped+=("$setup" "$BUILD/packaging/windows/uninstaller-${version%-win64-setup.exe}/uninstall-core.exe")
done
for f in "${shipped[@]}"; do
    [ -f "$f" ] || { bad "no such file: $f"; continue; }
    name=${f#"$BUILD"/}
    headers=$("$OBJDUMP" -p "$f")
    flags=$(awk '/^DllCharacteristics/ { on = 1; print $2; next }
                 on && /^\t/ { print $1; next } { on = 0 }' <<<"$headers" | tr '\n' ' ')
    # "Entry 5 ADDRESS SIZE Base Relocation Directory [.reloc]"
    reloc_size=$(awk '$1 == "Entry" && $2 == 5 { print $4 }' <<<"$headers")
    reloc_section=$("$OBJDUMP" -h "$f" | awk '$2 == ".reloc" { print $3 }')
    echo "$name: DllCharacteristics $flags; relocation directory ${reloc_size:-none} bytes," \
        ".reloc section ${reloc_section:-none}"
    grep -qw NX_COMPAT <<<"$flags" || bad "$name lacks NX_COMPAT"
    if grep -qwE 'DYNAMIC_BASE|HIGH_ENTROPY_VA' <<<"$flags" &&
        { [ $((16#${reloc_size:-0})) = 0 ] || [ -z "$reloc_section" ]; }; then
        bad "$name asks for ASLR but carries no relocation data"
    fi
    if [[ $ours == *" ${name#windows-files/} "* ]]; then
        for want in DYNAMIC_BASE HIGH_ENTROPY_VA; do
            grep -qw "$want" <<<"$flags" || bad "$name lacks $want"
        done
    fi
done

# The step that takes the claim back (pe-no-aslr.py): a file with relocation
# data stays as it was; one without loses both flags, and a PE checksum it
# carries is made right for the changed file.
NO_ASLR=$(dirname "$0")/../../packaging/windows/pe-no-aslr.py
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$BUILD/windows-files/tarvo-find.exe" "$WORK/movable.exe"
"$NO_ASLR" "$WORK/movable.exe"
cmp -s "$BUILD/windows-files/tarvo-find.exe" "$WORK/movable.exe" || bad "pe-no-aslr.py changed a file with relocation data"
core=$(ls "$BUILD"/packaging/windows/uninstaller-*/uninstall-core.exe | head -n1)
cp "$core" "$WORK/fixed.exe"
# Its ASLR flags set again, as NSIS's stub has them, and a checksum that
# fits neither the file before nor after.
python3 - "$WORK/fixed.exe" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
optional = struct.unpack_from("<I", data, 0x3C)[0] + 24
struct.pack_into("<H", data, optional + 70, struct.unpack_from("<H", data, optional + 70)[0] | 0x60)
struct.pack_into("<I", data, optional + 64, 1)
open(sys.argv[1], "wb").write(data)
PY
"$NO_ASLR" "$WORK/fixed.exe"
flags=$("$OBJDUMP" -p "$WORK/fixed.exe" | awk '/^DllCharacteristics/ { print $2 }')
# (The signature no longer verifies: only the checksums are read.)
sums=$({ osslsigncode verify -in "$WORK/fixed.exe" 2>&1 || true; } | awk '/PE checksum/ { print $NF }' | sort -u)
echo "pe-no-aslr.py: DllCharacteristics 00008160 became $flags; PE checksum $(echo $sums)"
[ "$flags" = 00008100 ] || bad "pe-no-aslr.py left DllCharacteristics $flags"
[ "$(wc -l <<<"$sums")" = 1 ] || bad "pe-no-aslr.py left a wrong PE checksum: $(echo $sums)"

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
