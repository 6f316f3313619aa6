#!/usr/bin/env bash
# The portable zip under Wine, for users who may not install software:
#   - it holds one folder with TARVOlister.exe, tarvo-find.exe, README.txt
#     and LICENSE.txt, and nothing else; the texts have Windows line ends and
#     README.txt says that the program keeps no files;
#   - unpacked anywhere (here a folder outside the prefix's C: drive), the
#     desktop program starts there, shows its window and ends with File > Exit,
#     and tarvo-find.exe answers --help;
#   - neither wrote a file beside itself or into the user's profile, a value
#     under HKEY_CURRENT_USER\Software or a key in HKEY_LOCAL_MACHINE\Software;
#   - with CI's throwaway certificate, both programs are signed.
# Wine runs in a namespace of its own without units: nothing is searched.
#
# Usage: portable_wine_e2e.sh ZIP LICENSE
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ZIP=${1:?path to the portable zip}
LICENSE=${2:?path to the repository LICENSE}
. "$HERE/wine.sh"

net_up zip
trap wine_cleanup EXIT
start_xvfb
wine_up
T_START=$(now_ms)
echo "[ figure ] portable zip: $(stat -c %s "$ZIP") bytes"

TOP="tarvo-lister-1.0.0"
want=$(printf '%s\n' "$TOP/" "$TOP/LICENSE.txt" "$TOP/README.txt" "$TOP/TARVOlister.exe" "$TOP/tarvo-find.exe")
got=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$ZIP")
[ "$got" = "$want" ] || fail "the zip holds
$got
instead of
$want"
mkdir -p "$WORK/usb"
python3 -m zipfile -e "$ZIP" "$WORK/usb"
COPY="$WORK/usb/$TOP"
cmp -s "$COPY/LICENSE.txt" <(sed -e 's/$/\r/' "$LICENSE") || fail "LICENSE.txt is not the licence with Windows line ends"
tr -d '\r' <"$COPY/README.txt" | tr '\n' ' ' | grep -q 'keeps no files, no settings and no registry values' ||
    fail "README.txt does not say that the program keeps no files"

# What the program could leave behind, outside the system's own bookkeeping
# (Wine's keys, the Explorer state its shell keeps, and the network cards
# Windows lists once a program asks for the adapters).
registry() {
    in_wine reg query "$@" 2>/dev/null | tr -d '\r' |
        awk '/^HKEY_/ { skip = ($0 ~ /\\(Wine|Explorer|NetworkCards)(\\|$)/) } !skip && NF'
}
footprint() {
    (cd "$COPY" && find . | sort)
    (cd "$PREFIX/drive_c/users" && find . -type f ! -path '*/Temp/*' | sort)
    registry 'HKCU\Software' /s
    # A program's own key would stand at the top; the whole tree takes long to read.
    registry 'HKLM\Software'
}
before=$(footprint)

WINCOPY="Z:${COPY//\//\\}"
wine_start_lister "$WINCOPY\\TARVOlister.exe"
wine_file_exit
in_wine "$WINCOPY\\tarvo-find.exe" --help >"$WORK/help.out" 2>&1 || fail "tarvo-find.exe --help failed: $(cat "$WORK/help.out")"
grep -q -- '--json' "$WORK/help.out" || fail "tarvo-find.exe --help: $(cat "$WORK/help.out")"
echo "the unpacked copy started, showed its window and ended; tarvo-find.exe answered --help"

after=$(footprint)
[ "$after" = "$before" ] || fail "the portable copy left something behind: $(diff <(echo "$before") <(echo "$after"))"
echo "nothing new in the user's profile or the registry"

expect_signed "$COPY/TARVOlister.exe" "$COPY/tarvo-find.exe"
echo "[ figure ] portable test under Wine after the prefix: $(($(now_ms) - T_START)) ms"
echo PASS
