#!/usr/bin/env bash
# The Windows desktop program in each of its languages and in English, at 96
# and at 192 DPI, under Wine with the user's language set as Wine takes it
# (the locale of its environment), in a namespace whose one network has no
# unit, so a search ends in the report that none was found. For each
# language and DPI one start of the program: its main window, the search
# dialog, the not-found report and About, each opened as a user does (the
# menus by their translated mnemonics) and read from outside by win_probe.exe
# (its "report": texts, menus, column headings, each text's extent with its
# control's font, the controls' places). languages_check.py compares them
# with the catalogs the program embeds: every text exact, none cut, no two
# controls overlapping. A screenshot of each window goes to SHOT_DIR.
#
# With SETUP.EXE, the setup is started in each language too: its licence
# page must come in that language, our closing line of it included.
#
# Usage: languages_wine_e2e.sh TARVOLISTER.EXE WIN_PROBE.EXE LOCALE_DIR LINGUAS [SHOT_DIR [SETUP.EXE]]
#   LOCALE_DIR  the build's share/locale (LL/LC_MESSAGES/tarvo-lister.mo)
#   LINGUAS     po/LINGUAS
# layout_probe.dll is taken from beside win_probe.exe. Locales the system
# lacks are made once into $TARVO_CACHE_DIR/locales (default ~/.cache/tarvo).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
EXE_SRC=${1:?path to TARVOlister.exe}
WIN_PROBE=${2:?path to win_probe.exe}
LOCALE_DIR=$(cd "${3:?the build\'s share/locale}" && pwd)
LINGUAS=${4:?path to po/LINGUAS}
SHOT_DIR=${5:-}
SETUP=${6:-}
. "$HERE/wine.sh"
lister_require_tools python3 import localedef strings
CHECK=$HERE/languages_check.py
[ -f "$(dirname "$WIN_PROBE")/layout_probe.dll" ] || fail "no layout_probe.dll beside $WIN_PROBE"

mapfile -t LANGS < <(echo en; grep -v -e '^#' -e '^$' "$LINGUAS")
# The locale Wine is started in for each language.
locale_of() {
    case $1 in
    en) echo C.UTF-8 ;;
    ja) echo ja_JP.UTF-8 ;;
    zh_CN) echo zh_CN.UTF-8 ;;
    *) echo "${1}_$(tr '[:lower:]' '[:upper:]' <<<"$1").UTF-8" ;;
    esac
}

# Wine reads the user's language from its locale, which must exist: those
# the system lacks are made once into a cache of this glibc's, and only the
# programs started in them are pointed there (LOCPATH hides the system's).
declare -A LOCPATH_OF=()
need_locales() {
    local lang loc cache made=0
    # The readers take their whole input: a reader that stops early would end
    # the writer by SIGPIPE, which pipefail makes this script's failure.
    cache=${TARVO_CACHE_DIR:-$HOME/.cache/tarvo}/locales/glibc-$(ldd --version | awk 'NR == 1 { print $NF }')
    local have
    have=$(locale -a)
    for lang in "${LANGS[@]}"; do
        loc=$(locale_of "$lang")
        # locale -a writes utf8 for UTF-8.
        if grep -qxi "${loc%.UTF-8}.utf-\?8" <<<"$have"; then
            continue
        fi
        LOCPATH_OF[$lang]=$cache
        [ -e "$cache/$loc/LC_MESSAGES" ] && continue
        mkdir -p "$cache"
        localedef -i "${loc%.UTF-8}" -f UTF-8 "$cache/$loc" 2>/dev/null ||
            [ -e "$cache/$loc/LC_MESSAGES" ] || fail "localedef could not make $loc"
        made=$((made + 1))
    done
    echo "locales made: $made; taken from $cache: ${!LOCPATH_OF[*]}"
}
# The environment that gives a program started by Wine LANG's locale.
locale_env() { # LANG
    local loc
    loc=$(locale_of "$1")
    echo "LANG=$loc"
    echo "LC_ALL=$loc"
    [ -z "${LOCPATH_OF[$1]:-}" ] || echo "LOCPATH=${LOCPATH_OF[$1]}"
}
t0=$(now_ms)
need_locales
echo "[ figure ] locales ready in $(($(now_ms) - t0)) ms"

# One network, no unit: one 7 s budget, then the not-found report.
net_up lang
trap wine_cleanup EXIT
ip -n "$NS_S" addr del 10.201.2.1/24 dev s2
# 192 DPI doubles every window: room for the largest.
start_xvfb 2560x1600x24

probe() { in_wine "$WIN_PROBE" "$@" 2>>"$WORK/probe.err" | tr -d '\r'; }
set_dpi() { in_wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
wine_up

# A folder of its own, as the portable copy runs: the catalogs come with the
# program.
EXE_DIR="$PREFIX/drive_c/Tools/TARVO"
mkdir -p "$EXE_DIR"
cp "$EXE_SRC" "$EXE_DIR/TARVOlister.exe"
EXE='C:\Tools\TARVO\TARVOlister.exe'

# The reports stay beside the screenshots, to be read when a check fails.
REPORTS=${SHOT_DIR:-$WORK}/reports
rm -rf "$REPORTS"
mkdir -p "$REPORTS"

# report LABEL TITLE: what the process of the window TITLE shows, and a
# screenshot of that window.
report() {
    local label=$1 title=$2 _
    # A window that has only just come may not answer the probe at once.
    for _ in 1 2 3; do
        probe report "$title" >"$REPORTS/$label.txt" && break
        sleep 0.5
    done || true
    if ! grep -qx end "$REPORTS/$label.txt"; then
        fault "$label: no report of '$title' ($(tail -n1 "$WORK/probe.err" 2>/dev/null))"
        return 0
    fi
    [ -n "$SHOT_DIR" ] || return 0
    local rect
    rect=$(awk -F'\t' -v t="$title" '$1 == "window" && $4 == t { print $7 - $5, $8 - $6, $5, $6; exit }' \
        "$REPORTS/$label.txt")
    [ -n "$rect" ] || return 0
    # shellcheck disable=SC2086
    set -- $rect
    import -window root -crop "${1}x${2}+${3}+${4}" +repage "$SHOT_DIR/$label.png" 2>/dev/null || true
}

# The menu item through its menu's mnemonic, as the catalog has them. A
# window that has not come within 10 s is taken as keys the menu missed:
# Escape then closes the menu (and would cancel a search dialog that came
# later still, so the wait is long).
menu_keys() { # MENU_KEY ITEM_KEY
    xdotool windowfocus --sync "$WIN" key "alt+$1" sleep 0.3 key "$2"
}

# open_by_menu MENU_KEY ITEM_KEY TITLE: the menu item, tried up to three
# times, until the window TITLE has come.
open_by_menu() {
    local _
    for _ in 1 2 3; do
        menu_keys "$1" "$2"
        probe wait "$3" 10000 >/dev/null && return 0
        xdotool key Escape
    done
    return 1
}

run_language() { # LANG DPI
    local lang=$1 dpi=$2 label="$1-$2" keys title_search title_missing title_about
    mapfile -t keys < <(python3 "$CHECK" keys "$LOCALE_DIR" "$lang")
    title_search=$(python3 "$CHECK" title "$LOCALE_DIR" "$lang" search)
    title_missing=$(python3 "$CHECK" title "$LOCALE_DIR" "$lang" notfound)
    title_about=$(python3 "$CHECK" title "$LOCALE_DIR" "$lang" about)
    local locale
    mapfile -t locale < <(locale_env "$lang")
    wine_env
    ip netns exec "$NS_S" env "${WINE_ENV[@]}" "${locale[@]}" "$WINE" "$EXE" >"$WORK/lister-$label.log" 2>&1 &
    LISTER_PID=$!
    local t0
    t0=$(now_ms)
    wait_main_window 1200
    echo "[ figure ] $label: main window after $(($(now_ms) - t0)) ms"
    report "$label-main" "TARVO lister"

    t0=$(now_ms)
    if open_by_menu "${keys[0]}" "${keys[1]}" "$title_search"; then
        report "$label-search" "$title_search"
        if probe wait "$title_missing" 30000 >/dev/null; then
            report "$label-notfound" "$title_missing"
            xdotool windowfocus --sync "$(probe xid "$title_missing")" key Return
            probe gone "$title_missing" 10000 >/dev/null || fault "$label: the not-found report stayed after Return"
        else
            fault "$label: no not-found report '$title_missing'"
        fi
    else
        fault "$label: no search dialog '$title_search' after File > Find (keys alt+${keys[0]} ${keys[1]})"
    fi
    echo "[ figure ] $label: search and its report in $(($(now_ms) - t0)) ms"

    t0=$(now_ms)
    if open_by_menu "${keys[2]}" "${keys[3]}" "$title_about"; then
        report "$label-about" "$title_about"
    else
        fault "$label: no About box '$title_about' (keys alt+${keys[2]} ${keys[3]})"
    fi
    kill "$LISTER_PID" 2>/dev/null || true
    wait_ended 400 || fail "$label: the program did not end"
    echo "[ figure ] $label: About, then the end, in $(($(now_ms) - t0)) ms"
}

for dpi in 96 192; do
    set_dpi "$dpi"
    for lang in "${LANGS[@]}"; do
        t0=$(now_ms)
        run_language "$lang" "$dpi"
        echo "[ figure ] $lang at $dpi DPI: $(($(now_ms) - t0)) ms"
    done
done

# The setup speaks the user's language too: its licence page, with its
# title from NSIS's language file and its closing line from ours.
nsis_name() {
    case $1 in
    en) echo English ;; de) echo German ;; es) echo Spanish ;; fr) echo French ;;
    ja) echo Japanese ;; zh_CN) echo SimpChinese ;; *) echo "$1" ;;
    esac
}
if [ -n "$SETUP" ]; then
    setup_name=$(basename "$SETUP" | sed -E 's/^tarvo-lister-([0-9.]+)-.*/TARVO lister \1/')
    for lang in "${LANGS[@]}"; do
        nsis=$(nsis_name "$lang")
        nlf="/usr/share/nsis/Contrib/Language files/$nsis.nlf"
        title=$(grep -A1 -x '# ^SetupCaption' "$nlf" | tail -n1 | tr -d '\r')
        # shellcheck disable=SC2016 # NSIS's own variable, literally
        title=${title//'$(^Name)'/$setup_name}
        # MUI's pages add a caption of one blank to the window's title.
        title="$title "
        const=$(tr '[:lower:]' '[:upper:]' <<<"$nsis")
        bottom=$(sed -n "s/^LangString TEXT_LICENSE_BOTTOM \${LANG_$const} \"\(.*\)\"$/\1/p" \
            "$HERE/../../packaging/windows/installer-texts.nsh")
        # shellcheck disable=SC2016
        bottom=${bottom//'${PRODUCT}'/TARVO lister}
        mapfile -t locale < <(locale_env "$lang")
        wine_env
        ip netns exec "$NS_S" env "${WINE_ENV[@]}" "${locale[@]}" "$WINE" "$SETUP" >"$WORK/setup-$lang.log" 2>&1 &
        SETUP_PID=$!
        if probe wait "$title" 20000 >/dev/null; then
            texts=$(probe box-text "$title" || true)
            grep -qxF -- "$bottom" <<<"$texts" ||
                fault "setup in $lang: its licence page does not say '$bottom': $texts"
            echo "setup in $lang: '$title'"
        else
            fault "setup in $lang: no window '$title'"
        fi
        kill "$SETUP_PID" 2>/dev/null || true
        wait "$SETUP_PID" 2>/dev/null || true
        probe gone "$title" 10000 >/dev/null || true
    done
fi

python3 "$CHECK" check "$LOCALE_DIR" "$REPORTS" || fault "the windows do not show their catalogs' texts in full"
[ -z "$SHOT_DIR" ] || echo "screenshots: $SHOT_DIR"
wine_faults_end
echo PASS
