# Shared by the Wine tests: Wine in the search side's namespace with a prefix
# of the test's own, the program started and ended as a user would, checks
# that tell every fault of a run, the stand-in netsh.exe, the uninstall
# entries, and the check of the shipped files' signatures. Sourcing it sources
# netns.sh and lister.sh; after the network is up, trap wine_cleanup EXIT.
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/netns.sh"
net_require_root
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/lister.sh"
lister_require_tools Xvfb xdotool

WINE=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null || true)
WINESERVER=$(command -v wineserver || ls /usr/lib/wine/wineserver 2>/dev/null || echo true)
[ -n "$WINE" ] || { echo "SKIP: Wine is not installed (scripts/deps.sh --test installs it)"; exit $E2E_SKIP; }
PREFIX="$WORK/wine"
UNINSTALL_KEYS='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

wine_cleanup() {
    # Wine's server and its helpers live in the namespace with the prefix.
    WINEPREFIX="$PREFIX" "$WINESERVER" -k 2>/dev/null || true
    lister_cleanup
}

# Everything of Wine's starts inside the namespace: its server makes the
# sockets, so a server started outside would search the machine's own network.
# Wine's menu builder is left out: shortcuts stay inside the prefix. WINE_ENV
# is set anew for each call, as the display may come later. The programs
# speak the language of Wine's locale: English here, whatever the caller's
# session speaks, unless a later LANG and LC_ALL say otherwise.
wine_env() {
    WINE_ENV=(HOME="$WORK/home" WINEPREFIX="$PREFIX" WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
        WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" DISPLAY="${DISPLAY:-}"
        XDG_DATA_HOME="$WORK/xdg/data" XDG_CONFIG_HOME="$WORK/xdg/config")
}
in_wine() {
    wine_env
    ip netns exec "$NS_S" env "${WINE_ENV[@]}" "$WINE" "$@"
}
# The same in the background; $! is then the Windows program's own process,
# which each command here replaces by the next (a function would add a shell).
wine_bg() { # LOG PROGRAM [ARG...]
    local log=$1
    shift
    wine_env
    ip netns exec "$NS_S" env "${WINE_ENV[@]}" "$WINE" "$@" >"$log" 2>&1 &
}

# Checks that need not stop the run: each failure is told at once, and
# wine_faults_end fails the run at its end, so one run shows every fault.
FAULTS=()
fault() {
    echo "FAULT: $*"
    FAULTS+=("$*")
}
wine_faults_end() {
    [ "${#FAULTS[@]}" = 0 ] || fail "${#FAULTS[@]} fault(s): $(printf '%s; ' "${FAULTS[@]}")"
}

# Start Xvfb first: the desktop process Wine starts first serves every window.
wine_up() {
    mkdir -p "$WORK/home"
    local t0
    t0=$(now_ms)
    in_wine wineboot -i >/dev/null 2>&1 || true
    echo "[ figure ] Wine prefix made in $(($(now_ms) - t0)) ms"
}

# wine_start_lister PATH [LOG] [STEPS] [ARG...]: the program at that path with
# those arguments, its output in LOG (lister.log), its main window awaited for
# STEPS twentieths of a second (1200: Wine starts slowly on a loaded
# machine); sets LISTER_PID, the program's own process, and WIN.
wine_start_lister() {
    local exe=$1 log=${2:-$WORK/lister.log} steps=${3:-1200}
    shift $(($# < 3 ? $# : 3))
    wine_bg "$log" "$exe" "$@"
    LISTER_PID=$!
    wait_main_window "$steps"
}

# wait_ended STEPS: until $LISTER_PID has ended, for at most STEPS twentieths
# of a second; its status is then in ENDED_STATUS.
wait_ended() {
    for _ in $(seq 1 "$1"); do
        kill -0 "$LISTER_PID" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$LISTER_PID" 2>/dev/null && return 1
    ENDED_STATUS=0
    wait "$LISTER_PID" 2>/dev/null || ENDED_STATUS=$?
    LISTER_PID=
}

# File > Exit from the keyboard, and the program ends.
wine_file_exit() {
    xdotool windowfocus --sync "$WIN" key alt+f sleep 0.3 key x
    wait_ended 200 || fail "File > Exit did not end the program"
}

# install_command_recorders EXE: the stand-in (command_recorder.exe) takes the
# place of Wine's own netsh.exe and icacls.exe, which Wine would otherwise
# prefer to any file of those names.
NETSH_CALLS=
ICACLS_CALLS=
install_command_recorders() {
    local name
    for name in netsh icacls; do
        cp "$1" "$PREFIX/drive_c/windows/system32/$name.exe"
        in_wine reg add 'HKCU\Software\Wine\DllOverrides' /v "$name.exe" /d native /f >/dev/null 2>&1
    done
    NETSH_CALLS="$PREFIX/drive_c/netsh-calls.txt"
    ICACLS_CALLS="$PREFIX/drive_c/icacls-calls.txt"
}

# expect_none_rejected LABEL: the stand-ins turned down no call, as the real
# commands would have.
expect_none_rejected() {
    local name
    for name in netsh icacls; do
        [ ! -f "$PREFIX/drive_c/$name-rejected.txt" ] ||
            fail "$1: the real $name would turn down: $(tr -d '\r' <"$PREFIX/drive_c/$name-rejected.txt")"
    done
}

# calls_since FILE N: the stand-in's calls in FILE after the first N.
calls_since() {
    [ ! -f "$1" ] || tail -n +"$(($2 + 1))" "$1" | tr -d '\r'
}
netsh_calls_since() { calls_since "$NETSH_CALLS" "$1"; }
call_count() {
    if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi
}
netsh_call_count() { call_count "$NETSH_CALLS"; }
icacls_call_count() { call_count "$ICACLS_CALLS"; }

# The netsh calls that add (add) or remove (delete) the rule of one program:
# rule_call add|delete NAME FOLDER EXE
rule_call() {
    local what=$1 name=$2 folder=$3 exe=$4
    if [ "$what" = add ]; then
        echo "advfirewall firewall add rule name=\"$name\" dir=in action=allow protocol=UDP localport=12104 remoteip=any program=\"$folder\\$exe\" enable=yes profile=any"
    else
        echo "advfirewall firewall delete rule name=\"$name\" dir=in protocol=UDP localport=12104 program=\"$folder\\$exe\""
    fi
}
LISTER_RULE='TARVO lister (UDP 12104 replies)'
FIND_RULE='tarvo-find (UDP 12104 replies)'
# What an install into FOLDER runs: each program's old rule goes, its new one comes.
install_rule_calls() {
    rule_call delete "$LISTER_RULE" "$1" TARVOlister.exe
    rule_call add "$LISTER_RULE" "$1" TARVOlister.exe
    rule_call delete "$FIND_RULE" "$1" tarvo-find.exe
    rule_call add "$FIND_RULE" "$1" tarvo-find.exe
}
uninstall_rule_calls() {
    rule_call delete "$LISTER_RULE" "$1" TARVOlister.exe
    rule_call delete "$FIND_RULE" "$1" tarvo-find.exe
}

# expect_netsh_calls SINCE WANT LABEL: the calls after the first SINCE are
# WANT, and none was turned down.
expect_netsh_calls() {
    local got
    got=$(netsh_calls_since "$1")
    [ "$got" = "$2" ] || fail "$3: netsh was called with
$got
instead of
$2"
    expect_none_rejected "$3"
}

# The rules the netsh calls so far leave, as NAME|PROGRAM lines, sorted: each
# add makes one (twice, two), each delete takes all of its name and program.
netsh_rules() {
    netsh_calls_since 0 | awk '
        {
            name = prog = ""
            if (match($0, /name="[^"]*"/)) name = substr($0, RSTART + 6, RLENGTH - 7)
            if (match($0, /program="[^"]*"/)) prog = substr($0, RSTART + 9, RLENGTH - 10)
        }
        $3 == "add" { n[name "|" prog]++ }
        $3 == "delete" { delete n[name "|" prog] }
        END { for (k in n) for (i = 0; i < n[k]; i++) print k }' | sort
}
# The rules an install into FOLDER leaves.
rules_of() {
    printf '%s\n' "$LISTER_RULE|$1\\TARVOlister.exe" "$FIND_RULE|$1\\tarvo-find.exe" | sort
}

# The icacls call that gives FOLDER rights of its own: only the system and
# administrators may change it, users may read and run.
lock_call() {
    echo "\"$1\" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX"
}
# expect_icacls_calls SINCE WANT LABEL
expect_icacls_calls() {
    local got
    got=$(calls_since "$ICACLS_CALLS" "$1")
    [ "$got" = "$2" ] || fail "$3: icacls was called with
$got
instead of
$2"
    expect_none_rejected "$3"
}

# The uninstall entries that show "TARVO lister", as KEY|DisplayVersion lines.
tarvo_entries() {
    in_wine reg query "$UNINSTALL_KEYS" /s 2>/dev/null | tr -d '\r' | awk '
        function flush() { if (name == "TARVO lister") print key "|" version }
        /^HKEY_/ { flush(); key = $0; name = ""; version = ""; next }
        $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
        $1 == "DisplayVersion" { sub(/^ *DisplayVersion +REG_SZ +/, ""); version = $0 }
        END { flush() }'
}

# expect_one_entry VERSION LABEL
expect_one_entry() {
    local entries
    entries=$(tarvo_entries)
    [ "$(wc -l <<<"$entries")" = 1 ] && [ "${entries##*|}" = "$1" ] ||
        fail "$2: installed programs list '$entries', not one TARVO lister $1"
}

# The Start-menu shortcuts named TARVO lister, wherever Wine put them.
tarvo_shortcuts() { find "$PREFIX/drive_c" -name 'TARVO lister*.lnk' | sort; }

# expect_signed FILE...: each file carries a valid Authenticode signature made
# with the certificate TARVO_VERIFY_CA names (CI's throwaway one). Without it
# the files are unsigned builds and nothing is checked.
expect_signed() {
    if [ -z "${TARVO_VERIFY_CA:-}" ]; then
        echo "signatures not checked: TARVO_VERIFY_CA is not set"
        return 0
    fi
    local f
    for f; do
        osslsigncode verify -CAfile "$TARVO_VERIFY_CA" -in "$f" >"$WORK/verify.log" 2>&1 ||
            { cat "$WORK/verify.log"; fail "no valid signature on $f"; }
    done
    echo "signed: $(for f; do basename "$f"; done | tr '\n' ' ')"
}
