#!/usr/bin/env bash
# The MSI under Wine's msiexec, as a deployment tool runs it, in the search
# namespace of the row-action LAN (simulated units on the far side), with a
# stand-in netsh.exe that records its calls:
#   - msiexec /i of an earlier version, then of the current one, /qn: one
#     entry under installed programs, with the new version; the files, the
#     Start-menu shortcut; the earlier version's rules removed and made again;
#   - the installed program starts, File > Find lists the lab's units (read
#     from its list view by listview_rows.exe), File > Exit ends it;
#   - msiexec /x /qn removes files, shortcut, entry and exactly the two rules;
#   - with CI's throwaway certificate, the package is signed.
#
# Usage: msi_wine_e2e.sh TARVO-UNITSIM EARLIER.MSI CURRENT.MSI FILES-DIR NETSH-RECORDER.EXE LISTVIEW_ROWS.EXE
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to the Linux tarvo-unitsim}
EARLIER=${2:?path to the MSI of the earlier version}
MSI=${3:?path to the MSI}
FILES=${4:?path to the folder of the shipped files}
RECORDER=${5:?path to netsh_recorder.exe}
LISTVIEW_ROWS=${6:?path to listview_rows.exe}
. "$HERE/wine.sh"

rows_lan_up msi
trap wine_cleanup EXIT
start_xvfb
wine_up
install_netsh_recorder "$RECORDER"
T_START=$(now_ms)

FOLDER='C:\Program Files\TARVO lister'
DIR="$PREFIX/drive_c/Program Files/TARVO lister"
msiexec() { # ACTION MSI: prints msiexec's exit status
    local rc=0
    in_wine msiexec "$1" "$2" /qn /l*v "Z:$WORK/msi-$(basename "$2")$1.log" >/dev/null 2>&1 || rc=$?
    echo "$rc"
}

rc=$(msiexec /i "$EARLIER")
[ "$rc" = 0 ] || fail "msiexec /i of the earlier version ended with $rc"
expect_one_entry 0.9.0 "earlier version"
calls=$(netsh_call_count)

t0=$(now_ms)
rc=$(msiexec /i "$MSI")
echo "[ figure ] msiexec /i (upgrade): $(($(now_ms) - t0)) ms"
[ "$rc" = 0 ] || fail "msiexec /i ended with $rc"
expect_one_entry 1.0.0 "upgrade"
for f in TARVOlister.exe tarvo-find.exe LICENSE.txt; do
    cmp -s "$DIR/$f" "$FILES/$f" || fail "not installed as shipped: $f"
done
# Wine puts the shortcut of a machine-wide package in the user's Start menu.
[ "$(tarvo_shortcuts | wc -l)" = 1 ] || fail "shortcuts: $(tarvo_shortcuts)"
# The earlier version's removal, then the new install.
expect_netsh_calls "$calls" "$(uninstall_rule_calls "$FOLDER"; install_rule_calls "$FOLDER")" "upgrade"
echo "upgrade: one entry (1.0.0), the files, one shortcut, the rules made again"

# --- The installed program finds the units.
wine_start_lister "$FOLDER\\TARVOlister.exe"
seen=$(press_find) || fail "the search dialog did not appear after File > Find"
wait_dialog_gone >/dev/null || fail "the search dialog did not close by itself (units not found?)"
echo "[ figure ] File > Find of the installed program: $(($(now_ms) - seen)) ms"
in_wine "$LISTVIEW_ROWS" 2>"$WORK/listview.err" | tr -d '\r' | tail -n +2 >"$WORK/rows"
[ "$ROWS_LAN_WANT" = "$(cut -f3- "$WORK/rows" | sort)" ] ||
    { cat "$WORK/rows"; fail "the installed program does not list the three units"; }
echo "the installed program listed the lab's $(wc -l <"$WORK/rows") units"
wine_file_exit

expect_signed "$MSI"

# --- Removal.
calls=$(netsh_call_count)
t0=$(now_ms)
rc=$(msiexec /x "$MSI")
echo "[ figure ] msiexec /x: $(($(now_ms) - t0)) ms"
[ "$rc" = 0 ] || fail "msiexec /x ended with $rc"
[ ! -e "$DIR" ] || fail "the program's folder is still there: $(ls "$DIR")"
[ -z "$(tarvo_shortcuts)" ] || fail "a shortcut is still there: $(tarvo_shortcuts)"
[ -z "$(tarvo_entries)" ] || fail "an uninstall entry is still there: $(tarvo_entries)"
! in_wine reg query 'HKLM\Software\TARVO' >/dev/null 2>&1 || fail "the package's registry key is still there"
expect_netsh_calls "$calls" "$(uninstall_rule_calls "$FOLDER")" "removal"
echo "[ figure ] MSI test under Wine after the prefix: $(($(now_ms) - T_START)) ms"
echo PASS
