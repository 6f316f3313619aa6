#!/usr/bin/env bash
# tarvo-lister in English and in each language of po/LINGUAS, started in that
# language's locale (LANG, as a session sets it) and read from outside as a
# screen reader reads it, through AT-SPI (tests/support/atspi_tree.py); every
# text read must be the compiled catalog's translation of its English text,
# and in English the English text itself (tests/e2e/languages_check.py):
#
# - the main window: File and Help with their items, Find, both hint lines,
#   the list's name and its four headings;
# - the About box, opened from the Help menu by that language's keys, and its
#   OK;
# - the search dialog while it searches, after Find pressed through AT-SPI;
# - the report that no unit answered, and its Return.
#
# Each language's program runs in a network namespace of its own with
# nothing but loopback, so its search finds no unit. One start a language,
# two programs at a time: while one searches (7 s) the next is read.
#
#   gui_languages_e2e.sh TARVO_LISTER LOCALE_DIR LINGUAS
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
LISTER=${1:?path to tarvo-lister}
LOCALE_DIR=${2:?folder of the compiled catalogs (share/locale)}
LINGUAS=${3:?po/LINGUAS}
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
. "$HERE/../support/atspi.sh"
lister_require_tools Xvfb xdotool
if ! atspi_available; then
    echo "SKIP: at-spi2-core, dbus or python3-pyatspi is missing (scripts/deps.sh --test installs them)"
    exit $E2E_SKIP
fi
CHECK=("$ATSPI_READER" "$HERE/languages_check.py")

# The locale of each language: LL_LL where there is one (de_DE), else the
# first one made for it (ja_JP); English as en_US.
LANGS=(en $(grep -v '^#' "$LINGUAS"))
declare -A LOCALE PID NS
have=$(locale -a)
for lang in "${LANGS[@]}"; do
    want=${lang}_${lang^^}.utf8
    [ "$lang" = en ] && want=en_US.utf8
    if grep -qx "$want" <<<"$have"; then
        LOCALE[$lang]=$want
    else
        LOCALE[$lang]=$(grep -m1 -E "^${lang}(_[A-Z]+)?\.utf8$" <<<"$have" || true)
    fi
    if [ -z "${LOCALE[$lang]}" ]; then
        echo "SKIP: no locale for $lang (scripts/deps.sh --test makes them)"
        exit $E2E_SKIP
    fi
done

cleanup() {
    local lang
    for lang in "${!PID[@]}"; do stop_pid "${PID[$lang]}"; done
    for lang in "${!NS[@]}"; do ip netns del "${NS[$lang]}" 2>/dev/null || true; done
    atspi_stop
    stop_pid "$XVFB_PID"
    rm -rf "$WORK"
}
trap cleanup EXIT
lister_fail_extra() {
    local lang
    for lang in "${!PID[@]}"; do
        echo "--- tarvo-lister in $lang:"
        cat "$WORK/lister-$lang.log" 2>/dev/null || true
    done
}

# check STAGE LANG: languages_check.py on $WORK/LANG-STAGE.json.
check() {
    local out rc=0
    out=$("${CHECK[@]}" "$1" "$WORK/$2-$1.json" "$2" "$LOCALE_DIR") || rc=$?
    echo "$2: $out"
    [ "$rc" = 0 ] || fail "$2: the $1 texts are not the catalog's"
}
# catalog_text LANG ENGLISH: the catalog's text, as it is ("&" and all).
catalog_text() {
    "$ATSPI_READER" - "$1" "$LOCALE_DIR" "$2" <<'EOF'
import gettext, sys
lang, locale_dir, english = sys.argv[1:4]
t = gettext.NullTranslations() if lang == "en" else gettext.translation("tarvo-lister", locale_dir, [lang])
print(t.gettext(english))
EOF
}
# tr_text LANG ENGLISH: the catalog's text, with a menu's "&" left out.
tr_text() {
    local text
    text=$(catalog_text "$1" "$2")
    echo "${text//&/}"
}
# wait_gone LANG NAME: waits until the program shows no node of that name.
wait_gone() {
    local i
    for i in $(seq 1 100); do
        atspi_tree wait --pid "${PID[$1]}" --role '*' --name "$2" --timeout 0 >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# mnemonic LANG ENGLISH: the key of a menu or item in that language.
mnemonic() {
    local text
    text=$(catalog_text "$1" "$2")
    text=${text#*&}
    echo "${text:0:1}" | tr '[:upper:]' '[:lower:]'
}
# open_about LANG: Help > About from the keyboard, with that language's keys,
# as a user would (the About command run through AT-SPI's action keeps its
# modal loop inside the bus's call, and the program answers no reader until
# the box closes); the box as read into $WORK/LANG-about.json.
open_about() {
    local lang=$1 win help item try
    about=$(tr_text "$lang" "About TARVO lister")
    help=$(mnemonic "$lang" "&Help")
    item=$(mnemonic "$lang" "&About TARVO lister...")
    win=$(xdotool search --all --onlyvisible --pid "${PID[$lang]}" --name '^TARVO lister$' | sed -n 1p)
    [ -n "$win" ] || fail "$lang: no main window on the display"
    for try in 1 2 3; do
        xdotool windowfocus --sync "$win"
        xdotool key "alt+$help"
        sleep 0.3
        xdotool key "$item"
        atspi_tree wait --pid "${PID[$lang]}" --role dialog --name "$about" --timeout 5 \
            >"$WORK/$lang-about.json" && return 0
        # The menu may have missed a key: closed, and again.
        xdotool key Escape
    done
    fail "$lang: no About box \"$about\" after alt+$help $item"
}

START=$(now_ms)
start_xvfb
atspi_start "$WORK/run" || fail "no accessibility bus"
atspi_listen "$WORK/events.log"

# start_one LANG: the program in that language's locale, in a namespace of
# its own with loopback only.
start_one() {
    local lang=$1
    NS[$lang]="tarvo-lang-${lang}-$$"
    ip netns add "${NS[$lang]}"
    ip -n "${NS[$lang]}" link set lo up
    # A runtime folder of its own: the single-instance lock is kept there.
    # The buses are found through DBUS_SESSION_BUS_ADDRESS.
    mkdir -p "$WORK/home-$lang" "$WORK/run-$lang"
    chmod 700 "$WORK/run-$lang"
    ip netns exec "${NS[$lang]}" env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="${LOCALE[$lang]}" \
        HOME="$WORK/home-$lang" XDG_RUNTIME_DIR="$WORK/run-$lang" DISPLAY="$DISPLAY" GDK_BACKEND=x11 \
        GDK_GL=disable "$LISTER" >"$WORK/lister-$lang.log" 2>&1 &
    PID[$lang]=$!
}

# read_start LANG: the main window, the About box, and the search dialog
# after Find, which leaves the program searching.
read_start() {
    local lang=$1
    atspi_tree wait --pid "${PID[$lang]}" --role frame --name 'TARVO lister' --timeout 30 >/dev/null ||
        fail "$lang: no main window was read"
    atspi_tree dump --pid "${PID[$lang]}" --rows 0 >"$WORK/$lang-main.json" ||
        fail "$lang: the program could not be read"
    check main "$lang"

    open_about "$lang"
    check about "$lang"
    atspi_tree press --pid "${PID[$lang]}" --role "push button" --name "$(tr_text "$lang" OK)" >/dev/null ||
        fail "$lang: the About box's OK could not be pressed"
    wait_gone "$lang" "$about" || fail "$lang: OK did not close the About box"

    atspi_tree press --pid "${PID[$lang]}" --role "push button" --name "$(tr_text "$lang" Find)" \
        --then-role dialog --then-name "$(tr_text "$lang" "Search...")" --timeout 20 \
        >"$WORK/$lang-searching.json" ||
        fail "$lang: no search dialog after Find: $(cat "$WORK/$lang-searching.json")"
    check searching "$lang"
}

# read_report LANG: the report that no unit answered, closed by its button;
# then the program ends.
read_report() {
    local lang=$1 missing
    missing=$(tr_text "$lang" "Missing TARVO-G20A and TARVO-57L.")
    atspi_tree wait --pid "${PID[$lang]}" --role dialog --name "$missing" --timeout 40 \
        >"$WORK/$lang-not-found.json" || fail "$lang: no report that no unit answered"
    check not-found "$lang"
    atspi_tree press --pid "${PID[$lang]}" --role "push button" --name "$(tr_text "$lang" Return)" \
        >/dev/null || fail "$lang: the report's button could not be pressed"
    wait_gone "$lang" "$missing" || fail "$lang: the report's button did not close it"
    kill -0 "${PID[$lang]}" 2>/dev/null || fail "$lang: tarvo-lister ended"
    stop_pid "${PID[$lang]}"
    unset "PID[$lang]"
}

# Two programs at a time: while one searches, the next starts and is read,
# and then the report of the one before it.
previous=
for lang in "${LANGS[@]}"; do
    start_one "$lang"
    read_start "$lang"
    [ -z "$previous" ] || read_report "$previous"
    previous=$lang
done
read_report "$previous"

echo "[ figure ] ${#LANGS[@]} languages read in $((($(now_ms) - START) / 1000)) s"
echo "PASS"
