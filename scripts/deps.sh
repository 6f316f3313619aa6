#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Safe to re-run.
set -euo pipefail
PACKAGES=(
    g++ cmake ninja-build pkg-config        # the toolchain
    clang libclang-rt-14-dev libfuzzer-14-dev # clang's sanitizers and libFuzzer
    python3                                 # the network tests' checks and the benchmark report
    libx11-dev                              # asking X whether a clipboard manager runs; the tests' stand-in one
    libwxgtk3.2-dev                         # the desktop program's toolkit
    libgtest-dev libgmock-dev               # unit, engine and GUI tests
    libbenchmark-dev                        # micro benchmarks
    libcli11-dev                            # command-line options of the tools
    nlohmann-json3-dev                      # JSON output and input of the tools
    iproute2                                # network namespaces for the network tests
    xvfb xauth xdotool xclip x11-utils      # GUI tests under a virtual X server
    xdg-utils                               # opening a unit's page in the browser
    imagemagick gnuplot-nox time            # screenshots, benchmark plots and figures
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
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
