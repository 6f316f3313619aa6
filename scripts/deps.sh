#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Safe to re-run.
# The list is checked against a minimal root (debootstrap --variant=minbase):
# CI runs the tests in one (.ci/run). The scripts also use what every Debian
# system has: bash, coreutils (timeout, mktemp, seq...), grep, sed, diff,
# util-linux (xvfb-run's mcookie and getopt), dpkg-query and apt-get.
set -euo pipefail
PACKAGES=(
    g++ cmake ninja-build pkg-config        # the toolchain
    clang libclang-rt-14-dev libfuzzer-14-dev # clang's sanitizers and libFuzzer
    python3                                 # the network tests' checks, the scale run, the benchmark report
    libx11-dev                              # asking X whether a clipboard manager runs; the tests' stand-in one
    libwxgtk3.2-dev                         # the desktop program's toolkit
    libgtest-dev libgmock-dev               # unit, engine and GUI tests
    libbenchmark-dev                        # micro benchmarks
    libcli11-dev                            # command-line options of the tools
    nlohmann-json3-dev                      # JSON output and input of the tools
    iproute2                                # ip: network namespaces for the network tests
    xvfb xauth xdotool xclip x11-utils      # GUI tests under a virtual X server (Xvfb, xvfb-run)
    xdg-utils                               # xdg-open: opening a unit's page in the browser
    imagemagick gnuplot-nox time            # screenshots (import), benchmark plots, /usr/bin/time
    g++-mingw-w64-x86-64-posix              # the Windows programs, cross-built (scripts/build-windows.sh)
    googletest                              # GoogleTest's sources, built by the Windows toolchain
    wine64                                  # running the Windows programs and their tests
    librsvg2-bin                            # rsvg-convert: the program's icon sizes from its SVG
    icoutils                                # icotool: the Windows icon; wrestool: checking the .exe's resources
    nsis                                    # makensis: the Windows installer
    wixl                                    # the Windows Installer package (MSI) for managed deployment
    osslsigncode openssl                    # signing the Windows files; the tests' throwaway certificate
    dpkg-dev file                           # dpkg-shlibdeps and file: the Debian package's dependencies (cpack)
    desktop-file-utils appstream            # desktop-file-validate, appstreamcli: checking the launcher entry and metainfo
    debootstrap                             # the clean root the Debian package is installed into by the test
)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
SUDO=
[ "$(id -u)" = 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends "${missing[@]}"
