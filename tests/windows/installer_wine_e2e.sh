#!/usr/bin/env bash
# The NSIS setup and Uninstall.exe under Wine, driven from outside as an
# administrator's script would, with a stand-in netsh.exe that records its
# calls and the real desktop program:
#   - an earlier version installs into a folder of the user's choice; the
#     current one installs over it: the same folder, one uninstall entry with
#     the new version, the new files, one shortcut, and each firewall rule
#     removed and added again;
#   - while the program runs, setup.exe /S and Uninstall.exe /S end non-zero
#     and leave files, shortcut and entry as they were; after File > Exit
#     both succeed; interactively both ask to close it, and Cancel changes
#     nothing either;
#   - while tarvo-find.exe runs from the folder (its file cannot be replaced),
#     setup.exe /S ends non-zero instead of keeping the old file;
#   - a failing netsh is reported in install.log and does not fail the install;
#   - the uninstaller removes files, shortcut, entry and exactly the two rules;
#   - with CI's throwaway certificate, everything installed is signed.
# The setup is given its files' folder (windows-files/) to compare with.
#
# Usage: installer_wine_e2e.sh TARVO-UNITSIM EARLIER-SETUP.EXE SETUP.EXE FILES-DIR NETSH-RECORDER.EXE
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to the Linux tarvo-unitsim}
EARLIER=${2:?path to the setup of the earlier version}
SETUP=${3:?path to the setup}
FILES=${4:?path to the folder of the shipped files}
RECORDER=${5:?path to netsh_recorder.exe}
. "$HERE/wine.sh"

net_up setup
trap wine_cleanup EXIT
net_add_unit_addr 1 10
sim_start --unit 130,0012AB34CD57,0x0201,10.201.1.10
start_xvfb
wine_up
install_netsh_recorder "$RECORDER"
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
# Everything an install leaves: the folder's files, shortcuts, entry, rules.
state() {
    (cd "$DIR" && find . -type f -exec sha256sum {} + | sort)
    tarvo_shortcuts
    in_wine reg query "$KEY" 2>/dev/null | tr -d '\r'
    netsh_call_count
}

# --- An earlier version, into a folder of the user's choice.
rc=$(status_of "$EARLIER" /S "/D=$CHOSEN")
[ "$rc" = 0 ] || fail "the earlier setup ended with $rc"
expect_one_entry 0.9.0 "earlier version"
expect_netsh_calls 0 "$(install_rule_calls "$CHOSEN")" "earlier version's install"
old_core=$(sha "$DIR/uninstall-core.exe")

# --- The current version over it.
calls=$(netsh_call_count)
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
[ "$(sha "$DIR/uninstall-core.exe")" != "$old_core" ] || fail "upgrade: the uninstaller is the earlier one"
grep -q '^TARVO lister 1.0.0 installed in C:\\Tools\\TARVO\.' "$DIR/install.log" ||
    fail "install.log: $(cat "$DIR/install.log")"
expect_netsh_calls "$calls" "$(install_rule_calls "$CHOSEN")" "upgrade"
echo "upgrade: one entry (1.0.0), one shortcut, the new files, the rules made again"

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
# as the silent run does. BOX is the caption: the setup's or uninstaller's name.
cancel_box() { # BOX COMMAND...
    local box=$1 pid rc=0
    shift
    in_wine "$@" >>"$WORK/run.log" 2>&1 &
    pid=$!
    wait_shown "^$box\$" 600 || fail "no box '$box' asking to close the program"
    xdotool windowfocus --sync "$(exact_windows "^$box\$" | head -n1)" key Escape
    wait "$pid" || rc=$?
    [ "$rc" = 2 ] || fail "Cancel in the box '$box' ended it with $rc"
    [ "$(state)" = "$before" ] || fail "Cancel in the box '$box' changed: $(diff <(echo "$before") <(state))"
}
cancel_box 'TARVO lister 1\.0\.0 Setup' "$SETUP"
cancel_box 'TARVO lister 1\.0\.0 Uninstall' "$CHOSEN\\Uninstall.exe"
echo "interactively: setup and uninstaller asked to close the program; Cancel ended both with 2"

wine_file_exit
rc=$(status_of "$SETUP" /S)
[ "$rc" = 0 ] || fail "the setup after File > Exit ended with $rc"

# --- tarvo-find.exe runs from the folder: its file cannot be replaced. A
# quick search that waits for more units until its 40 s are over keeps it
# running for as long as a loaded machine may need, and then ends by itself
# (killed, Wine would keep its file locked a while longer).
in_wine "$CHOSEN\\tarvo-find.exe" --stream --fast --quiet 40000 --timeout 40 >"$WORK/find.out" 2>&1 &
FIND_PID=$!
for _ in $(seq 1 1200); do
    grep -q '0012AB34CD57' "$WORK/find.out" && break
    sleep 0.05
done
grep -q '0012AB34CD57' "$WORK/find.out" || fail "tarvo-find.exe found no unit: $(cat "$WORK/find.out")"
rc=$(status_of "$SETUP" /S)
kill -0 "$FIND_PID" 2>/dev/null || fail "tarvo-find.exe ended before the setup ran; no check was made"
wait "$FIND_PID" || true
[ "$rc" != 0 ] || fail "the setup reported success while tarvo-find.exe could not be replaced"
expect_one_entry 1.0.0 "setup over a running tarvo-find.exe"
echo "while tarvo-find.exe runs: setup ended with $rc"

# --- netsh fails: the install goes on and says so in its log.
touch "$PREFIX/drive_c/netsh-fail"
rc=$(status_of "$SETUP" /S)
rm "$PREFIX/drive_c/netsh-fail"
[ "$rc" = 0 ] || fail "a failing netsh failed the install ($rc)"
grep -q "Firewall: could not add the rule \"$LISTER_RULE\" (netsh: 1 " "$DIR/install.log" ||
    fail "install.log does not report the failed rule: $(cat "$DIR/install.log")"
echo "a failing netsh: install ended with 0, install.log says: $(grep -m1 'could not' "$DIR/install.log" | tr -d '\r')"

expect_signed "$SETUP" "$DIR/TARVOlister.exe" "$DIR/tarvo-find.exe" "$DIR/Uninstall.exe" \
    "$DIR/uninstall-core.exe"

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
