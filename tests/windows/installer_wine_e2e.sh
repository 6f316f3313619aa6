#!/usr/bin/env bash
# The NSIS setup and Uninstall.exe under Wine, driven from outside as an
# administrator's script would, with a stand-in netsh.exe and icacls.exe that
# record their calls (and turn down what the real ones would), and the real
# desktop program:
#   - a folder outside Program Files that holds another's files is refused
#     (status 4, nothing changed), and so is any folder when its rights cannot
#     be set (status 4, the folder made for it gone again);
#   - an earlier version installs into a folder of the user's choice, which
#     gets rights of its own (icacls) before any file goes in; the current one
#     installs over it: the same folder, its rights set again, one uninstall
#     entry with the new version, the new files, one shortcut, and each
#     firewall rule removed and added again (UDP 12104 from any address);
#   - the MSI refuses to install beside the setup (msiexec ends with 1603),
#     and changes nothing;
#   - while the program runs, setup.exe /S and Uninstall.exe /S end with 2
#     and leave files, shortcut and entry as they were; interactively both
#     ask to close it, and Cancel changes nothing either;
#   - after File > Exit an interactive install runs to its last page, whose
#     ticked "Run" starts the program through the shell (explorer.exe), not
#     from the setup, which runs as administrator;
#   - while tarvo-find.exe runs from the folder, setup.exe /S and
#     Uninstall.exe /S end with 2 and change nothing, and interactively the
#     setup asks to let it end;
#   - a failing netsh is reported in install.log and does not fail the install;
#   - the uninstaller removes files, shortcut, entry and exactly the two rules;
#   - with CI's throwaway certificate, everything installed is signed.
# The setup is given its files' folder (windows-files/) to compare with;
# win_probe.exe is taken from beside command_recorder.exe.
#
# Usage: installer_wine_e2e.sh TARVO-UNITSIM EARLIER-SETUP.EXE SETUP.EXE FILES-DIR COMMAND-RECORDER.EXE MSI
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to the Linux tarvo-unitsim}
EARLIER=${2:?path to the setup of the earlier version}
SETUP=${3:?path to the setup}
FILES=${4:?path to the folder of the shipped files}
RECORDER=${5:?path to command_recorder.exe}
MSI=${6:?path to the MSI}
WIN_PROBE=$(cd "$(dirname "$RECORDER")" && pwd)/win_probe.exe
. "$HERE/wine.sh"

net_up setup
trap wine_cleanup EXIT
lister_fail_extra() {
    echo "--- the setups' output:"
    tail -n 20 "$WORK/run.log" 2>/dev/null || true
    echo "--- windows shown:"
    xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null || true
}
net_add_unit_addr 1 10
sim_start --unit 130,0012AB34CD57,0x0201,10.201.1.10
start_xvfb
wine_up
install_command_recorders "$RECORDER"
T_START=$(now_ms)

KEY="$UNINSTALL_KEYS\\TARVOlister"
# Without spaces: NSIS takes /D= unquoted, and Wine would quote it.
CHOSEN='C:\Tools\TARVO'
DIR="$PREFIX/drive_c/Tools/TARVO"
DEFAULT_DIR="$PREFIX/drive_c/Program Files/TARVO lister"
LINK="$PREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TARVO lister.lnk"
sha() { sha256sum "$1" | cut -d' ' -f1; }
# Runs a setup or uninstaller; prints its exit status.
status_of() {
    local rc=0
    in_wine "$@" >>"$WORK/run.log" 2>&1 || rc=$?
    echo "$rc"
}
probe() { in_wine "$WIN_PROBE" "$@" 2>>"$WORK/probe.err" | tr -d '\r'; }
# Everything an install leaves: the folder's files, shortcuts, entries, rules.
state() {
    (cd "$DIR" && find . -type f -exec sha256sum {} + | sort)
    tarvo_shortcuts
    tarvo_entries
    in_wine reg query "$KEY" 2>/dev/null | tr -d '\r'
    netsh_call_count
    icacls_call_count
}

# --- Folders that cannot be made safe, before anything is installed. One
# that holds another's files (planted for an administrator to run, say):
PLANTED="$PREFIX/drive_c/Planted"
mkdir -p "$PLANTED"
echo "not the setup's" >"$PLANTED/version.dll"
rc=$(status_of "$SETUP" /S '/D=C:\Planted')
[ "$rc" = 4 ] || fail "a folder holding another's files: the setup ended with $rc, not 4"
[ "$(ls "$PLANTED")" = version.dll ] || fail "the setup changed a folder holding another's files: $(ls "$PLANTED")"
[ -z "$(tarvo_entries)$(netsh_calls_since 0)$(calls_since "$ICACLS_CALLS" 0)" ] ||
    fail "the setup changed something for a folder holding another's files"
# One whose rights cannot be set: the setup stops before any file goes in.
touch "$PREFIX/drive_c/icacls-fail"
rc=$(status_of "$SETUP" /S "/D=$CHOSEN")
rm "$PREFIX/drive_c/icacls-fail"
[ "$rc" = 4 ] || fail "rights that cannot be set: the setup ended with $rc, not 4"
[ ! -e "$DIR" ] || fail "rights that cannot be set: the folder is there: $(ls -A "$DIR")"
[ -z "$(tarvo_entries)$(netsh_calls_since 0)" ] || fail "rights that cannot be set: the setup changed something"
expect_icacls_calls 0 "$(lock_call "$CHOSEN")" "rights that cannot be set"
echo "a folder holding another's files, and one whose rights cannot be set: status 4, nothing installed"

# --- An earlier version, into a folder of the user's choice, which gets
# rights of its own first.
icacls_calls=$(icacls_call_count)
rc=$(status_of "$EARLIER" /S "/D=$CHOSEN")
[ "$rc" = 0 ] || fail "the earlier setup ended with $rc"
expect_one_entry 0.9.0 "earlier version"
expect_netsh_calls 0 "$(install_rule_calls "$CHOSEN")" "earlier version's install"
expect_icacls_calls "$icacls_calls" "$(lock_call "$CHOSEN")" "earlier version's folder"
old_uninstall=$(sha "$DIR/Uninstall.exe")
# What versions before this one left beside Uninstall.exe: the upgrade removes it.
echo "an earlier uninstaller" >"$DIR/uninstall-core.exe"

# --- The current version over it.
calls=$(netsh_call_count)
icacls_calls=$(icacls_call_count)
t0=$(now_ms)
rc=$(status_of "$SETUP" /S)
echo "[ figure ] silent upgrade: $(($(now_ms) - t0)) ms"
[ "$rc" = 0 ] || fail "the setup over the earlier version ended with $rc"
[ ! -e "$DEFAULT_DIR" ] || fail "the upgrade went to Program Files, not where the earlier version is"
expect_one_entry 1.0.0 "upgrade"
[ "$(tarvo_shortcuts)" = "$LINK" ] || fail "shortcuts after the upgrade: $(tarvo_shortcuts)"
for f in TARVOlister.exe tarvo-find.exe Uninstall.exe LICENSE.txt; do
    [ "$(sha "$DIR/$f")" = "$(sha "$FILES/$f")" ] || fail "upgrade: $f is not the setup's"
done
[ "$(sha "$DIR/Uninstall.exe")" != "$old_uninstall" ] || fail "upgrade: the uninstaller is the earlier one"
# Uninstall.exe carries the NSIS uninstaller: none is left beside it.
[ ! -e "$DIR/uninstall-core.exe" ] || fail "upgrade: uninstall-core.exe is still there"
grep -q '^TARVO lister 1.0.0 installed in C:\\Tools\\TARVO\.' "$DIR/install.log" ||
    fail "install.log: $(cat "$DIR/install.log")"
expect_netsh_calls "$calls" "$(install_rule_calls "$CHOSEN")" "upgrade"
expect_icacls_calls "$icacls_calls" "$(lock_call "$CHOSEN")" "upgrade"
echo "upgrade: one entry (1.0.0), one shortcut, the new files, the rules made again, the folder's rights set again"

# --- The MSI stands back while the setup's entry is there.
before=$(state)
rc=0
in_wine msiexec /i "$MSI" /qn /l*v "Z:$WORK/msi-beside.log" >/dev/null 2>&1 || rc=$?
# 1603 (failed), as the shell sees it.
[ "$rc" = $((1603 & 255)) ] || fail "msiexec /i beside the setup ended with $rc, not 1603"
[ "$(state)" = "$before" ] || fail "msiexec /i beside the setup changed: $(diff <(echo "$before") <(state))"
tr -d '\0\r' <"$WORK/msi-beside.log" | grep -q 'LaunchConditions\. Return value [^1]' ||
    fail "the MSI did not stand back on its launch conditions: $(tr -d '\0\r' <"$WORK/msi-beside.log" | grep 'Return value' | head)"
echo "msiexec /i beside the setup: 1603, nothing changed"

# --- The program runs: neither setup nor uninstaller may change anything.
wine_start_lister "$CHOSEN\\TARVOlister.exe"
before=$(state)
rc=$(status_of "$SETUP" /S)
[ "$rc" != 0 ] || fail "setup.exe /S over the running program reported success"
[ "$(state)" = "$before" ] || fail "setup.exe /S over the running program changed: $(diff <(echo "$before") <(state))"
rc2=$(status_of "$CHOSEN\\Uninstall.exe" /S)
[ "$rc2" != 0 ] || fail "Uninstall.exe /S while the program runs reported success"
[ "$(state)" = "$before" ] || fail "Uninstall.exe /S while the program runs changed: $(diff <(echo "$before") <(state))"
echo "while the program runs: setup ended with $rc, the uninstaller with $rc2, nothing changed"

# Interactively both ask to close the program (Retry/Cancel); Cancel ends them
# as the silent run does. TITLE is the box's caption, the setup's or the
# uninstaller's name; TEXT a part of what it must say.
cancel_box() { # TITLE TEXT COMMAND...
    local title=$1 want=$2 box pid rc=0
    shift 2
    box="^$(sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$title")\$"
    in_wine "$@" >>"$WORK/run.log" 2>&1 &
    pid=$!
    wait_shown "$box" 600 || fail "no box '$title' asking to close the program"
    probe box-text "$title" | grep -qF "$want" ||
        fail "the box '$title' does not say '$want': $(probe box-text "$title")"
    xdotool windowfocus --sync "$(exact_windows "$box" | head -n1)" key Escape
    wait "$pid" || rc=$?
    [ "$rc" = 2 ] || fail "Cancel in the box '$title' ended it with $rc"
    [ "$(state)" = "$before" ] || fail "Cancel in the box '$title' changed: $(diff <(echo "$before") <(state))"
}
LISTER_RUNS='TARVO lister is running. Close it (File > Exit)'
cancel_box 'TARVO lister 1.0.0 Setup' "$LISTER_RUNS" "$SETUP"
cancel_box 'TARVO lister 1.0.0 Uninstall' "$LISTER_RUNS" "$CHOSEN\\Uninstall.exe"
echo "interactively: setup and uninstaller asked to close the program; Cancel ended both with 2"

wine_file_exit

# --- An interactive install to its last page, whose ticked "Run" starts the
# program: by the shell, as the user, not by the setup (an administrator's).
in_wine "$SETUP" >>"$WORK/run.log" 2>&1 &
SETUP_PID=$!
# NSIS's caption ends with a space.
SETUP_BOX='^TARVO lister 1\.0\.0 Setup $'
wait_shown "$SETUP_BOX" 600 || fail "the interactive setup showed no window"
setup_win=$(exact_windows "$SETUP_BOX" | head -n1)
setup_title=$(xdotool getwindowname "$setup_win")
setup_process=$(probe pid "$setup_title")
# Licence: Next; folder: Install; then the last page.
xdotool windowfocus --sync "$setup_win" key Return
sleep 0.5
xdotool windowfocus --sync "$setup_win" key Return
for _ in $(seq 1 600); do
    probe box-text "$setup_title" | grep -qx '&Finish' && break
    sleep 0.1
done
probe box-text "$setup_title" | grep -q '^&Run TARVO lister' ||
    fail "the last page offers no Run: $(probe box-text "$setup_title")"
xdotool windowfocus --sync "$setup_win" key Return
rc=0
wait "$SETUP_PID" || rc=$?
[ "$rc" = 0 ] || fail "the interactive setup ended with $rc"
WIN=
for _ in $(seq 1 1200); do
    WIN=$(exact_windows '^TARVO lister$' | head -n1)
    [ -n "$WIN" ] && break
    sleep 0.05
done
[ -n "$WIN" ] || fail "Run on the last page started no program"
started_by=$(probe parent TARVOlister.exe)
echo "the last page's Run: the setup was process $setup_process, the program's parent is $started_by"
[ -n "$started_by" ] && [ "$started_by" != "$setup_process" ] ||
    fail "the setup (process $setup_process) started the program itself, as administrator"
xdotool windowfocus --sync "$WIN" key alt+f sleep 0.3 key x
for _ in $(seq 1 200); do
    [ -z "$(exact_windows '^TARVO lister$')" ] && break
    sleep 0.05
done
[ -z "$(exact_windows '^TARVO lister$')" ] || fail "File > Exit did not end the program the last page started"

# --- tarvo-find.exe runs from the folder: neither setup nor uninstaller may
# change anything. A quick search that waits for more units until its 40 s
# are over keeps it running for as long as a loaded machine may need, and
# then ends by itself (killed, Wine would keep its file locked a while
# longer).
in_wine "$CHOSEN\\tarvo-find.exe" --stream --fast --quiet 40000 --timeout 40 >"$WORK/find.out" 2>&1 &
FIND_PID=$!
for _ in $(seq 1 1200); do
    grep -q '0012AB34CD57' "$WORK/find.out" && break
    sleep 0.05
done
grep -q '0012AB34CD57' "$WORK/find.out" || fail "tarvo-find.exe found no unit: $(cat "$WORK/find.out")"
before=$(state)
rc=$(status_of "$SETUP" /S)
[ "$rc" = 2 ] || fail "the setup ended with $rc while tarvo-find.exe runs, not 2"
[ "$(state)" = "$before" ] || fail "setup.exe /S while tarvo-find.exe runs changed: $(diff <(echo "$before") <(state))"
rc2=$(status_of "$CHOSEN\\Uninstall.exe" /S)
[ "$rc2" = 2 ] || fail "Uninstall.exe /S ended with $rc2 while tarvo-find.exe runs, not 2"
[ "$(state)" = "$before" ] || fail "Uninstall.exe /S while tarvo-find.exe runs changed: $(diff <(echo "$before") <(state))"
cancel_box 'TARVO lister 1.0.0 Setup' 'tarvo-find is running' "$SETUP"
kill -0 "$FIND_PID" 2>/dev/null || fail "tarvo-find.exe ended before the last check; no check was made"
echo "while tarvo-find.exe runs: setup and uninstaller ended with 2, nothing changed; interactively the setup asked"
wait "$FIND_PID" || true

# --- netsh fails: the install goes on and says so in its log.
touch "$PREFIX/drive_c/netsh-fail"
rc=$(status_of "$SETUP" /S)
rm "$PREFIX/drive_c/netsh-fail"
[ "$rc" = 0 ] || fail "a failing netsh failed the install ($rc)"
grep -q "Firewall: could not add the rule \"$LISTER_RULE\" (netsh: 1 " "$DIR/install.log" ||
    fail "install.log does not report the failed rule: $(cat "$DIR/install.log")"
echo "a failing netsh: install ended with 0, install.log says: $(grep -m1 'could not' "$DIR/install.log" | tr -d '\r')"

expect_signed "$SETUP" "$DIR/TARVOlister.exe" "$DIR/tarvo-find.exe" "$DIR/Uninstall.exe"

# --- Uninstall: everything goes, and exactly the two rules.
calls=$(netsh_call_count)
t0=$(now_ms)
rc=$(status_of "$CHOSEN\\Uninstall.exe" /S)
[ "$rc" = 0 ] || fail "Uninstall.exe /S ended with $rc"
echo "[ figure ] silent uninstall: $(($(now_ms) - t0)) ms"
# Uninstall.exe's own file goes a moment after it has ended.
for _ in $(seq 1 100); do
    [ -e "$DIR" ] || break
    sleep 0.1
done
[ ! -e "$DIR" ] || fail "the program's folder is still there: $(ls "$DIR")"
[ -z "$(tarvo_shortcuts)" ] || fail "a shortcut is still there: $(tarvo_shortcuts)"
[ -z "$(tarvo_entries)" ] || fail "an uninstall entry is still there: $(tarvo_entries)"
expect_netsh_calls "$calls" "$(uninstall_rule_calls "$CHOSEN")" "uninstall"
echo "[ figure ] installer test under Wine after the prefix: $(($(now_ms) - T_START)) ms"
echo PASS
