#!/usr/bin/env bash
# Installs what is missing on Debian 12. Safe to re-run.
#
#   scripts/deps.sh           what building and running the programs needs
#   scripts/deps.sh --test    that and what the tests, the benchmarks, the
#                             manual pages, the Debian package and its checks,
#                             and the Windows build need
#
# The lists are checked against a minimal root (debootstrap --variant=minbase):
# CI runs the tests in one (.ci/run). The scripts also use what every Debian
# system has: bash, coreutils (timeout, mktemp, seq...), grep, sed, diff,
# util-linux (xvfb-run's mcookie and getopt), dpkg-query and apt-get.
set -euo pipefail
RUN=(
    g++ cmake ninja-build pkg-config        # the toolchain
    dpkg-dev                                # dpkg-buildflags: Debian's hardening flags
    libwxgtk3.2-dev                         # the desktop program's toolkit
    libx11-dev                              # asking X whether a clipboard manager runs
    libcli11-dev                            # command-line options of the tools
    nlohmann-json3-dev                      # JSON output and input of the tools
    librsvg2-bin                            # rsvg-convert: the program's icon sizes from its SVG
    xdg-utils                               # xdg-open: opening a unit's page in the browser
    iproute2                                # ip: the private namespaces of the first look with simulated units
    gettext                                 # xgettext, msgfmt: the desktop program's catalogs (po/)
    wx3.2-i18n                              # wx's own texts (its standard buttons) in the user's language
)
TEST=(
    clang libclang-rt-14-dev libfuzzer-14-dev # clang's sanitizers and libFuzzer
    python3 python3-jsonschema              # the network tests' checks, the scale run, the benchmark report
    libgtest-dev libgmock-dev               # unit, engine and GUI tests
    libbenchmark-dev                        # micro benchmarks
    xvfb xauth xdotool xclip x11-utils      # GUI tests under a virtual X server (Xvfb, xvfb-run, xprop)
    at-spi2-core dbus-daemon python3-pyatspi # the accessibility bus, a session bus, reading the program as a screen reader does
    orca                                    # a real screen reader: the list walked with Orca, its speech read from its debug log
    bash-completion                         # the completion test loads the tools' completion as bash does
    imagemagick gnuplot-nox time            # screenshots (import), benchmark plots, /usr/bin/time
    fonts-wqy-microhei                      # Japanese and Chinese glyphs under Xvfb (5 MB): layout tests, screenshots
    help2man                                # the manual pages, from the programs' --help
    file                                    # dpkg-shlibdeps needs it: the Debian package's dependencies (cpack)
    lintian devscripts                      # lintian and hardening-check on the Debian package
    desktop-file-utils appstream            # desktop-file-validate, appstreamcli: checking the launcher entry and metainfo
    debootstrap                             # the clean root the Debian package is installed into by the test
    g++-mingw-w64-x86-64-posix              # the Windows programs, cross-built (scripts/build-windows.sh)
    googletest                              # GoogleTest's sources, built by the Windows toolchain
    wine64                                  # running the Windows programs and their tests
    icoutils                                # icotool: the Windows icon; wrestool: checking the .exe's resources
    nsis                                    # makensis: the Windows installer
    wixl                                    # the Windows Installer package (MSI) for managed deployment
    msitools                                # msibuild, msiinfo: what wixl cannot write into the MSI (rollback actions)
    osslsigncode openssl                    # signing the Windows files; the tests' throwaway certificate
    prometheus                              # promtool: checking tarvo-find's metrics file
    prometheus-node-exporter                # reading that file back as Prometheus scrapes it
    systemd                                 # systemd-analyze: checking the tarvo-find --watch service
    ccache                                  # compiled objects kept between test runs (scripts/test.sh)
    locales                                 # localedef: the locales the desktop program is tested in, on Linux and under Wine
)
# The desktop program is tested in each of its languages (po/LINGUAS) and in
# English, started in these locales; only the missing ones are made (about
# 3 s each).
TEST_LOCALES=(de_DE es_ES fr_FR ja_JP zh_CN en_US)
# Installed for their tools only: where the system runs systemd, the two
# Prometheus servers that their packages start and enable are stopped and
# disabled again, unless they were there before this run.
SERVICES=(prometheus prometheus-node-exporter)
PACKAGES=("${RUN[@]}")
case "${1:-}" in
    "") ;;
    --test) PACKAGES+=("${TEST[@]}") ;;
    *)
        echo "usage: $0 [--test]" >&2
        exit 2
        ;;
esac
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=
[ "$(id -u)" = 0 ] || SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends "${missing[@]}"
    if [ -d /run/systemd/system ]; then
        for p in "${missing[@]}"; do
            for s in "${SERVICES[@]}"; do
                [ "$p" != "$s" ] || $SUDO systemctl disable --now "$s.service" >/dev/null 2>&1 || true
            done
        done
    fi
fi
if [ "${1:-}" = --test ]; then
    have=$(locale -a)
    for l in "${TEST_LOCALES[@]}"; do
        grep -qx "$l.utf8" <<<"$have" ||
            $SUDO localedef -i "$l" -c -f UTF-8 -A /usr/share/locale/locale.alias "$l.UTF-8"
    done
fi
