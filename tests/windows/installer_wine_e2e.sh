#!/usr/bin/env bash
# The NSIS setup and Uninstall.exe under Wine, driven from outside as an
# administrator's script would, with a stand-in netsh.exe and icacls.exe that
# record their calls (and turn down what the real ones would), and the real
# desktop program:
#   - a folder that is not right below Program Files (C:\Tools\TARVO, one
#     reached by "..", one below another folder of Program Files, by its long
#     or its short name), one there that holds another's files, or one with a
#     link on its path is refused: status 4, nothing made or changed, the
#     reason in %TEMP%\TARVOlister-setup.log, in UTF-8;
#   - an earlier version in one folder of Program Files, the current one into
#     another: the earlier copy is removed first by its own uninstaller (its
#     files, rules, entry and shortcut), one entry stays, the new one's;
#   - the same while the earlier copy's program is in use: its uninstaller
#     leaves that file to the restart (3010), and so does the setup, which
#     installs all the same;
#   - a copy installed outside Program Files is never run, and one whose
#     uninstaller fails stays: status 2, naming it, logged; a copy whose
#     folder holds neither program nor uninstaller (deleted by hand) loses
#     its rules and shortcut, and the new install takes over its entry;
#   - a log file of the setup's or the uninstaller's name that someone made
#     before in %TEMP% never reaches the log or install.log;
#   - the MSI refuses to install beside the setup (msiexec ends with 1603),
#     and changes nothing;
#   - while the program runs, setup.exe /S still installs (it sees the
#     program's sign of every session, Global\TARVOlister); interactively
#     setup and uninstaller ask to close it, and Cancel ends them with 2,
#     nothing changed, logged;
#   - after File > Exit an interactive install runs to its last page, whose
#     ticked "Run" starts the program through the shell (explorer.exe), not
#     from the setup, which runs as administrator;
#   - while tarvo-find.exe runs from the folder, setup.exe /S still installs,
#     and interactively the setup asks to let it end;
#   - a failing netsh is reported in install.log and does not fail the install;
#   - with a Global\tarvo-find held by another program, Uninstall.exe /S still
#     removes files, shortcut, entry and exactly the two rules;
#   - TARVOlister.exe held open by another program, tarvo-find.exe free: the
#     interactive uninstaller asks, and Cancel deletes nothing; silently the
#     setup and the uninstaller end with 3010 and leave the file to Windows'
#     pending renames, the uninstaller with entry, rules and shortcut gone;
#   - the setup stands back while the MSI is installed (status 3, logged);
#   - no folder's rights are ever changed (icacls never runs);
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
PF='C:\Program Files'
A_WIN="$PF\\TARVO A"
CHOSEN="$PF\\TARVO B"
DIR_A="$PREFIX/drive_c/Program Files/TARVO A"
DIR="$PREFIX/drive_c/Program Files/TARVO B"
DEFAULT_DIR="$PREFIX/drive_c/Program Files/TARVO lister"
LINK="$PREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TARVO lister.lnk"
sha() { sha256sum "$1" | cut -d' ' -f1; }
probe() { in_wine "$WIN_PROBE" "$@" 2>>"$WORK/probe.err" | tr -d '\r'; }
# The Windows path of a Linux one, through Wine's drive Z:.
winpath() { echo "Z:${1//\//\\}"; }
SETUP_W=$(winpath "$(realpath "$SETUP")")
EARLIER_W=$(winpath "$(realpath "$EARLIER")")
# run_status COMMAND-LINE: runs exactly that command line (NSIS takes /D=
# unquoted, last, and Wine would quote it for its space) and prints its whole
# exit status, 3010 included.
run_status() { probe run "$1" | tail -n1; }
# The setup's and the uninstaller's logs in the administrator's %TEMP%.
TEMP_DIR=$(in_wine winepath -u "$(in_wine cmd /c echo %TEMP% | tr -d '\r')" | tr -d '\r')
temp_log() { tr -d '\r' <"$TEMP_DIR/TARVOlister-$1.log" 2>/dev/null; }
# expect_line TEXT LOG-TEXT LABEL: a line of the log is exactly TEXT.
expect_line() {
    grep -qxF -- "$1" <<<"$2" || fail "$3: the log has no line '$1':
$2"
}
PENDING_KEY='HKLM\System\CurrentControlSet\Control\Session Manager'
pending() { in_wine reg query "$PENDING_KEY" /v PendingFileRenameOperations 2>/dev/null | tr -d '\r'; }
# Everything an install leaves: the folder's files, shortcuts, entries, rules.
state() {
    (cd "$DIR" && find . -type f -exec sha256sum {} + | sort)
    tarvo_shortcuts
    tarvo_entries
    in_wine reg query "$KEY" 2>/dev/null | tr -d '\r'
    netsh_call_count
    icacls_call_count
}
# The files of the setup, installed in FOLDER (a Linux path).
expect_files() {
    local f
    for f in TARVOlister.exe tarvo-find.exe Uninstall.exe LICENSE.txt; do
        [ "$(sha "$1/$f")" = "$(sha "$FILES/$f")" ] || fail "$2: $1/$f is not the setup's"
    done
}
# Until Uninstall.exe, which removes its own file once it has ended, is gone
# with the folder (a Linux path).
wait_gone() {
    for _ in $(seq 1 200); do
        [ -e "$1" ] || return 0
        sleep 0.1
    done
    return 1
}
# hold WHAT NAME STOP: win_probe.exe holds a file or a mutex NAME until the
# file C:\STOP exists; waits until it holds it. Sets HOLD_PID.
hold() {
    rm -f "$PREFIX/drive_c/$3"
    in_wine "$WIN_PROBE" "hold-$1" "$2" "C:\\$3" >"$WORK/hold-$3.out" 2>&1 &
    HOLD_PID=$!
    for _ in $(seq 1 600); do
        grep -q '^held' "$WORK/hold-$3.out" && return 0
        sleep 0.1
    done
    fail "win_probe.exe could not hold $2: $(cat "$WORK/hold-$3.out")"
}
release() { # STOP
    touch "$PREFIX/drive_c/$1"
    wait "$HOLD_PID" || fail "win_probe.exe holding until $1 failed"
}

# --- Folders the program may not go into, before anything is installed:
# each is refused with status 4, nothing made or changed, and the reason is
# in the setup's log in the administrator's %TEMP%, in UTF-8 (a name outside
# ASCII shows it). One outside Program Files that holds another's files
# (planted for an administrator to run, say) stays as it was; a link inside
# Program Files (a Unix symbolic link, which Wine shows as a reparse point)
# to a folder anyone may change is refused too.
mkdir -p "$PREFIX/drive_c/Planted" "$PREFIX/drive_c/Elsewhere" "$PREFIX/drive_c/Program Files/Shared" \
    "$PREFIX/drive_c/Program Files/Occupied"
echo "not the setup's" >"$PREFIX/drive_c/Planted/version.dll"
echo "another program's" >"$PREFIX/drive_c/Program Files/Occupied/data.txt"
ln -s ../Elsewhere "$PREFIX/drive_c/Program Files/Linked"
# Program Files by its short (8.3) name, as Wine makes it.
PF_SHORT=$(in_wine winepath -s "$PF" | tr -d '\r')
[ -n "$PF_SHORT" ] && [ "$PF_SHORT" != "$PF" ] || fail "no short name of $PF: '$PF_SHORT'"
while IFS="|" read -r folder reason <&3; do
    rc=$(run_status "$SETUP_W /S /D=$folder")
    [ "$rc" = 4 ] || fail "/D=$folder: the setup ended with $rc, not 4"
    expect_line "Not done (status 4): $reason; nothing was installed." "$(temp_log setup)" "/D=$folder"
    [ ! -e "$PREFIX/drive_c/Tools" ] && [ -z "$(ls -A "$PREFIX/drive_c/Elsewhere")" ] &&
        [ "$(ls "$PREFIX/drive_c/Planted")" = version.dll ] &&
        [ -z "$(ls -A "$PREFIX/drive_c/Program Files/Shared")" ] &&
        [ "$(ls "$PREFIX/drive_c/Program Files/Occupied")" = data.txt ] ||
        fail "/D=$folder: the setup made or changed a folder"
    [ -z "$(tarvo_entries)$(netsh_calls_since 0)$(calls_since "$ICACLS_CALLS" 0)" ] ||
        fail "/D=$folder: the setup changed something"
done 3<<EOF
C:\\Tools\\TARVO|C:\\Tools\\TARVO is not a folder right below $PF
$PF\\..\\Tools\\X|C:\\Tools\\X is not a folder right below $PF
C:\\Planted|C:\\Planted is not a folder right below $PF
C:\\Tools\\Größe|C:\\Tools\\Größe is not a folder right below $PF
$PF\\Shared\\TARVO|$PF\\Shared\\TARVO is not a folder right below $PF
$PF_SHORT\\Shared\\TARVO|$PF\\Shared\\TARVO is not a folder right below $PF
$PF\\Occupied|$PF\\Occupied is neither empty nor the installed copy's folder, or cannot be listed
$PF\\Linked|$PF\\Linked, on the path of $PF\\Linked, is a link to another place
EOF
rmdir "$PREFIX/drive_c/Program Files/Shared"
echo "folders not right below Program Files (by long or short name), not empty, or behind a link: status 4, nothing made, the reason logged in UTF-8"

# --- An earlier version in one folder of Program Files, the current one
# into another: the earlier copy goes first, by its own uninstaller.
rc=$(run_status "$EARLIER_W /S /D=$A_WIN")
[ "$rc" = 0 ] || fail "the earlier setup ended with $rc"
expect_one_entry 0.9.0 "earlier version"
expect_netsh_calls 0 "$(install_rule_calls "$A_WIN")" "earlier version's install"
t0=$(now_ms)
rc=$(run_status "$SETUP_W /S /D=$CHOSEN")
echo "[ figure ] silent upgrade into another folder: $(($(now_ms) - t0)) ms"
[ "$rc" = 0 ] || fail "the setup into another folder than the earlier version's ended with $rc"
wait_gone "$DIR_A" || fail "the earlier version's folder is still there: $(ls "$DIR_A")"
expect_one_entry 1.0.0 "upgrade into another folder"
in_wine reg query "$KEY" /v InstallLocation | tr -d '\r' | grep -qF "REG_SZ    $CHOSEN" ||
    fail "the entry does not name $CHOSEN: $(in_wine reg query "$KEY" | tr -d '\r')"
[ "$(tarvo_shortcuts)" = "$LINK" ] || fail "shortcuts after the upgrade: $(tarvo_shortcuts)"
[ "$(netsh_rules)" = "$(rules_of "$CHOSEN")" ] ||
    fail "rules after the upgrade into another folder: $(netsh_rules)"
expect_files "$DIR" "upgrade into another folder"
[ ! -e "$DEFAULT_DIR" ] || fail "the upgrade went to the default folder"
for line in "Check: $CHOSEN is right below $PF, new, empty or the installed copy's, with no link on its path." \
    "Check: TARVO lister is installed in $A_WIN too: removing it first." \
    "Removed the copy in $A_WIN." "TARVO lister 1.0.0 installed in $CHOSEN."; do
    expect_line "$line" "$(tr -d '\r' <"$DIR/install.log")" "install.log of the upgrade"
done
# Uninstall.exe carries the NSIS uninstaller: none is put beside it.
[ ! -e "$DIR/uninstall-core.exe" ] || fail "upgrade: uninstall-core.exe was installed"
[ ! -e "$TEMP_DIR/TARVOlister-setup.log" ] || fail "the setup's log in %TEMP% stayed after it installed"
echo "upgrade into another folder: the earlier copy's files, rules, entry and shortcut gone; one entry (1.0.0)"

# --- Again, with the earlier copy's program in use: its uninstaller removes
# entry, rules and shortcut and leaves that file to the restart (3010); the
# setup installs all the same and ends with 3010 too.
rc=$(run_status "$EARLIER_W /S /D=$A_WIN")
[ "$rc" = 0 ] || fail "the earlier setup over the current one ended with $rc"
wait_gone "$DIR" || fail "the current version's folder is still there: $(ls "$DIR")"
hold file "$A_WIN\\TARVOlister.exe" stop-old
calls=$(netsh_call_count)
rc=$(run_status "$SETUP_W /S /D=$CHOSEN")
release stop-old
[ "$rc" = 3010 ] || fail "the setup with the earlier copy's program in use ended with $rc, not 3010"
expect_one_entry 1.0.0 "upgrade with the earlier copy's program in use"
expect_files "$DIR" "upgrade with the earlier copy's program in use"
[ "$(netsh_rules)" = "$(rules_of "$CHOSEN")" ] ||
    fail "rules after the upgrade with the earlier copy's program in use: $(netsh_rules)"
[ -e "$DIR_A/TARVOlister.exe" ] || fail "the earlier copy's program in use was deleted"
for line in "Removed the copy in $A_WIN but for files in use, which go at the next restart of Windows." \
    "Done (status 3010): finished at the next restart of Windows."; do
    expect_line "$line" "$(tr -d '\r' <"$DIR/install.log")" "install.log of the upgrade with the earlier copy in use"
done
pending | grep -qF "\\??\\$A_WIN\\TARVOlister.exe\\0\\0" ||
    fail "no pending removal of the earlier copy's program: $(pending)"
echo "upgrade with the earlier copy's program in use: 3010, installed, the earlier program left to the restart"

# --- An installed copy that cannot be removed first: one outside Program
# Files (earlier versions installed there) whose uninstaller anyone could have
# swapped is never run; one whose uninstaller fails stays. Both end the setup
# with 2, naming the folder, and change nothing. The stand-in command,
# copied in as Uninstall.exe, records each run in C:\uninstall-calls.txt and
# ends with 1.
NEW_WIN="$PF\\TARVO D"
for case in "C:\\Tools\\Old|its uninstaller is not run, since C:\\Tools\\Old is not a folder right below $PF; delete that folder by hand, then run this setup again." \
    "$PF\\TARVO C|its uninstaller ended with status 1; remove it first."; do
    IFS='|' read -r old say <<<"$case"
    old_dir=$(in_wine winepath -u "$old" | tr -d '\r')
    mkdir -p "$old_dir"
    cp "$RECORDER" "$old_dir/Uninstall.exe"
    rm -f "$PREFIX/drive_c/uninstall-calls.txt"
    in_wine reg add "$KEY" /v InstallLocation /d "$old" /f >/dev/null 2>&1
    before=$(state)
    rc=$(run_status "$SETUP_W /S /D=$NEW_WIN")
    [ "$rc" = 2 ] || fail "a copy in $old that cannot be removed: the setup ended with $rc, not 2"
    # The state read once: a second reading for the message could differ.
    after=$(state)
    [ "$after" = "$before" ] || fail "a copy in $old: the setup changed: $(diff <(echo "$before") <(echo "$after"))"
    [ ! -e "$PREFIX/drive_c/Program Files/TARVO D" ] ||
        fail "a copy in $old: the setup made $NEW_WIN: $(ls -la "$PREFIX/drive_c/Program Files/TARVO D")"
    expect_line "Not done (status 2): TARVO lister is installed in $old, and $say" \
        "$(temp_log setup)" "a copy in $old"
    if [[ $say == *"not run"* ]]; then
        [ ! -e "$PREFIX/drive_c/uninstall-calls.txt" ] || fail "the setup ran $old\\Uninstall.exe"
    else
        [ "$(tr -d '\r' <"$PREFIX/drive_c/uninstall-calls.txt")" = /S ] || fail "the setup did not run $old\\Uninstall.exe /S"
    fi
    rm -rf "$old_dir"
done
in_wine reg add "$KEY" /v InstallLocation /d "$CHOSEN" /f >/dev/null 2>&1
echo "a copy outside Program Files (not run) or with a failing uninstaller: status 2, nothing changed, logged"

# --- The MSI stands back while the setup's entry is there.
before=$(state)
rc=0
in_wine msiexec /i "$MSI" /qn /l*v "Z:$WORK/msi-beside.log" >/dev/null 2>&1 || rc=$?
# 1603 (failed), as the shell sees it.
[ "$rc" = $((1603 & 255)) ] || fail "msiexec /i beside the setup ended with $rc, not 1603"
after=$(state)
[ "$after" = "$before" ] || fail "msiexec /i beside the setup changed: $(diff <(echo "$before") <(echo "$after"))"
tr -d '\0\r' <"$WORK/msi-beside.log" | grep -q 'LaunchConditions\. Return value [^1]' ||
    fail "the MSI did not stand back on its launch conditions: $(tr -d '\0\r' <"$WORK/msi-beside.log" | grep 'Return value' | head)"
echo "msiexec /i beside the setup: 1603, nothing changed"

# --- The program runs. Its sign is seen from every session; a silent setup
# goes on (what is in use is replaced at the next restart), an interactive one
# asks.
wine_start_lister "$CHOSEN\\TARVOlister.exe"
touch "$PREFIX/drive_c/stop-now"
[ "$(probe hold-mutex 'Global\TARVOlister' 'C:\stop-now')" = "held, made before" ] ||
    fail "the running program holds no Global\\TARVOlister"
rc=$(run_status "$SETUP_W /S")
[ "$rc" = 0 ] || [ "$rc" = 3010 ] || fail "setup.exe /S over the running program ended with $rc"
expect_one_entry 1.0.0 "setup.exe /S over the running program"
expect_line "Check: TARVO lister is running." "$(tr -d '\r' <"$DIR/install.log")" "setup.exe /S over the running program"
echo "setup.exe /S over the running program: $rc; its exe $(grep -q 'TARVOlister.exe is in use' "$DIR/install.log" &&
    echo "is in use" || echo "was free to replace") under Wine"

# Interactively both ask to close the program (Retry/Cancel); Cancel ends
# them with 2, nothing changed. TITLE is the box's caption, the setup's or the
# uninstaller's name; TEXT a part of what it must say.
before=$(state)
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
    after=$(state)
    [ "$after" = "$before" ] || fail "Cancel in the box '$title' changed: $(diff <(echo "$before") <(echo "$after"))"
}
LISTER_RUNS='TARVO lister is running. Close it (File > Exit)'
cancel_box 'TARVO lister 1.0.0 Setup' "$LISTER_RUNS" "$SETUP"
expect_line "Not done (status 2): cancelled while a program of TARVO lister runs." "$(temp_log setup)" \
    "the setup cancelled"
cancel_box 'TARVO lister 1.0.0 Uninstall' "$LISTER_RUNS" "$CHOSEN\\Uninstall.exe"
expect_line "Not done (status 2): cancelled while a program of TARVO lister runs." "$(temp_log uninstall)" \
    "the uninstaller cancelled"
echo "interactively: setup and uninstaller asked to close the program; Cancel ended both with 2, logged"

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

# --- tarvo-find.exe runs from the folder: a silent setup goes on, an
# interactive one asks to let it end. A quick search that waits for more units until its 40 s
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
rc=$(run_status "$SETUP_W /S")
[ "$rc" = 0 ] || [ "$rc" = 3010 ] || fail "setup.exe /S while tarvo-find.exe runs ended with $rc"
expect_line "Check: tarvo-find is running." "$(tr -d '\r' <"$DIR/install.log")" "setup.exe /S while tarvo-find.exe runs"
expect_one_entry 1.0.0 "setup.exe /S while tarvo-find.exe runs"
before=$(state)
cancel_box 'TARVO lister 1.0.0 Setup' 'tarvo-find is running' "$SETUP"
kill -0 "$FIND_PID" 2>/dev/null || fail "tarvo-find.exe ended before the last check; no check was made"
echo "while tarvo-find.exe runs: setup.exe /S ended with $rc; interactively the setup asked, Cancel changed nothing"
wait "$FIND_PID" || true

# --- netsh fails: the install goes on and says so in its log.
touch "$PREFIX/drive_c/netsh-fail"
rc=$(run_status "$SETUP_W /S")
rm "$PREFIX/drive_c/netsh-fail"
[ "$rc" = 0 ] || fail "a failing netsh failed the install ($rc)"
grep -q "Firewall: could not add the rule \"$LISTER_RULE\" (netsh: 1 .*see docs/windows.md, section Firewall\.\$" \
    <(tr -d '\r' <"$DIR/install.log") ||
    fail "install.log does not report the failed rule: $(cat "$DIR/install.log")"
echo "a failing netsh: install ended with 0, install.log says: $(grep -m1 'could not' "$DIR/install.log" | tr -d '\r')"

expect_signed "$SETUP" "$DIR/TARVOlister.exe" "$DIR/tarvo-find.exe" "$DIR/Uninstall.exe"

# --- Uninstall while another program holds Global\tarvo-find (any user
# may): everything goes all the same, and exactly the two rules.
hold mutex 'Global\tarvo-find' stop-find
calls=$(netsh_call_count)
t0=$(now_ms)
rc=$(run_status "\"$CHOSEN\\Uninstall.exe\" /S")
[ "$rc" = 0 ] || fail "Uninstall.exe /S beside a Global\\tarvo-find ended with $rc"
echo "[ figure ] silent uninstall: $(($(now_ms) - t0)) ms"
wait_gone "$DIR" || fail "the program's folder is still there: $(ls "$DIR")"
[ -z "$(tarvo_shortcuts)" ] || fail "a shortcut is still there: $(tarvo_shortcuts)"
[ -z "$(tarvo_entries)" ] || fail "an uninstall entry is still there: $(tarvo_entries)"
expect_netsh_calls "$calls" "$(uninstall_rule_calls "$CHOSEN")" "uninstall"
release stop-find
echo "Uninstall.exe /S beside a Global\\tarvo-find: 0, files, shortcut, entry and the two rules gone"

# --- TARVOlister.exe held open by another program, tarvo-find.exe free.
rc=$(run_status "$SETUP_W /S /D=$CHOSEN")
[ "$rc" = 0 ] || fail "the setup into $CHOSEN again ended with $rc"
hold file "$CHOSEN\\TARVOlister.exe" stop-lock
# Interactively the uninstaller asks before anything goes; Cancel deletes
# nothing, tarvo-find.exe included.
before=$(state)
cancel_box 'TARVO lister 1.0.0 Uninstall' "The file $CHOSEN\\TARVOlister.exe of TARVO lister is in use" \
    "$CHOSEN\\Uninstall.exe"
expect_line "Check: $CHOSEN\\TARVOlister.exe is in use." "$(temp_log uninstall)" "the uninstaller's check"
# Silently the setup writes the new file beside it and leaves the swap to
# the restart.
rc=$(run_status "$SETUP_W /S")
[ "$rc" = 3010 ] || fail "setup.exe /S with TARVOlister.exe in use ended with $rc, not 3010"
pending | grep -qF "\\??\\$CHOSEN\\TARVOlister.exe.new\\0!\\??\\$CHOSEN\\TARVOlister.exe\\0" ||
    fail "no pending rename of TARVOlister.exe.new: $(pending)"
expect_files "$DIR" "setup.exe /S with TARVOlister.exe in use"
expect_line "$CHOSEN\\TARVOlister.exe is in use: replaced at the next restart of Windows." \
    "$(tr -d '\r' <"$DIR/install.log")" "setup.exe /S with TARVOlister.exe in use"
# Silently the uninstaller removes what it can now, entry, rules and shortcut
# included, and leaves the held file and the folder to the restart.
calls=$(netsh_call_count)
rc=$(run_status "\"$CHOSEN\\Uninstall.exe\" /S")
[ "$rc" = 3010 ] || fail "Uninstall.exe /S with TARVOlister.exe in use ended with $rc, not 3010"
[ -z "$(tarvo_shortcuts)" ] || fail "3010: a shortcut is still there: $(tarvo_shortcuts)"
[ -z "$(tarvo_entries)" ] || fail "3010: an uninstall entry is still there: $(tarvo_entries)"
expect_netsh_calls "$calls" "$(uninstall_rule_calls "$CHOSEN")" "uninstall with TARVOlister.exe in use"
[ ! -e "$DIR/tarvo-find.exe" ] && [ -e "$DIR/TARVOlister.exe" ] ||
    fail "3010: the folder holds: $(ls "$DIR")"
# Uninstall.exe hands its own removal over on 3010 too.
wait_gone "$DIR/Uninstall.exe" || fail "3010: Uninstall.exe stayed"
pending | grep -qF "\\??\\$CHOSEN\\TARVOlister.exe\\0\\0" || fail "no pending removal of TARVOlister.exe: $(pending)"
pending | grep -qF "\\??\\$CHOSEN\\\\0" || fail "no pending removal of the folder: $(pending)"
release stop-lock
echo "TARVOlister.exe in use: Cancel deleted nothing; silently setup and uninstaller ended with 3010, pending: $(pending | grep -o 'REG_MULTI_SZ.*')"

# --- The setup stands back while the MSI is installed.
[ "$(icacls_call_count)" = 0 ] || fail "icacls was run: $(calls_since "$ICACLS_CALLS" 0)"
rc=0
in_wine msiexec /i "$MSI" /qn >/dev/null 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "msiexec /i ended with $rc"
rc=$(run_status "$SETUP_W /S")
[ "$rc" = 3 ] || fail "setup.exe /S beside the MSI ended with $rc, not 3"
temp_log setup | grep -q '^Not done (status 3): TARVO lister is installed from its MSI ' ||
    fail "the setup's log beside the MSI: $(temp_log setup)"
in_wine msiexec /x "$MSI" /qn >/dev/null 2>&1 || fail "msiexec /x failed"
echo "beside the MSI: status 3, logged"

# --- A copy deleted by hand, its entry left naming its folder, which holds
# neither program nor uninstaller: its two rules and its shortcut go, and the
# new install takes its entry over. Log files of the setup's and the
# uninstaller's names, made before in %TEMP% (read-only, which kept a setup
# from writing its own), never reach the logs.
GONE_WIN='C:\Tools\Gone'
mkdir -p "$PREFIX/drive_c/Tools/Gone" "$(dirname "$LINK")"
echo "left by hand" >"$PREFIX/drive_c/Tools/Gone/notes.txt"
in_wine reg add "$KEY" /v DisplayName /d "TARVO lister" /f >/dev/null 2>&1
in_wine reg add "$KEY" /v DisplayVersion /d 0.9.0 /f >/dev/null 2>&1
in_wine reg add "$KEY" /v InstallLocation /d "$GONE_WIN" /f >/dev/null 2>&1
echo "not a shortcut" >"$LINK"
for name in setup uninstall; do
    printf 'Planted line\r\n' >"$TEMP_DIR/TARVOlister-$name.log"
    chmod a-w "$TEMP_DIR/TARVOlister-$name.log"
done
calls=$(netsh_call_count)
rc=$(run_status "$SETUP_W /S /D=$NEW_WIN")
[ "$rc" = 0 ] || fail "the setup over a copy deleted by hand ended with $rc"
NEW_DIR="$PREFIX/drive_c/Program Files/TARVO D"
expect_one_entry 1.0.0 "over a copy deleted by hand"
in_wine reg query "$KEY" /v InstallLocation | tr -d '\r' | grep -qF "REG_SZ    $NEW_WIN" ||
    fail "the entry does not name $NEW_WIN: $(in_wine reg query "$KEY" | tr -d '\r')"
expect_netsh_calls "$calls" "$(uninstall_rule_calls "$GONE_WIN")
$(install_rule_calls "$NEW_WIN")" "over a copy deleted by hand"
[ "$(tr -d '\r' <"$LINK" 2>/dev/null)" != "not a shortcut" ] || fail "the gone copy's shortcut stayed"
[ "$(ls "$PREFIX/drive_c/Tools/Gone")" = notes.txt ] || fail "the gone copy's folder was changed"
expect_line "Check: TARVO lister was installed in $GONE_WIN, which holds neither TARVOlister.exe nor Uninstall.exe: its firewall rules and shortcut go, and its entry is taken over." \
    "$(tr -d '\r' <"$NEW_DIR/install.log")" "over a copy deleted by hand"
! grep -q 'Planted line' "$NEW_DIR/install.log" || fail "a planted line reached install.log"
rc=$(run_status "\"$NEW_WIN\\Uninstall.exe\" /S")
[ "$rc" = 0 ] || fail "Uninstall.exe /S of $NEW_WIN ended with $rc"
wait_gone "$NEW_DIR" || fail "$NEW_DIR is still there: $(ls "$NEW_DIR")"
expect_line "TARVO lister 1.0.0 uninstall from $NEW_WIN." "$(temp_log uninstall)" "the uninstaller's own log"
! temp_log uninstall | grep -q 'Planted line' || fail "a planted line reached the uninstaller's log"
echo "a copy deleted by hand: its rules and shortcut gone, its entry taken over; planted log lines kept out"
echo "[ figure ] installer test under Wine after the prefix: $(($(now_ms) - T_START)) ms"
echo PASS
