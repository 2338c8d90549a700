# Shared by scripts/run and scripts/test: Debian packages and the build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${HOTEL_BUILD_DIR:-$ROOT/build}

PACKAGES=(g++ cmake make pkg-config qt6-base-dev libgl-dev libsqlcipher-dev
          libsodium-dev libbenchmark-dev fonts-noto-cjk poppler-utils xvfb xauth
          python3-xlwt python3-xlrd qt6-translations-l10n libqt6svg6 fonts-arphic-ukai fonts-arphic-uming
          openbox x11-utils xdotool)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# build [target...]: the targets named, or everything.
build() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=${HOTEL_BUILD_TYPE:-RelWithDebInfo} >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build "$BUILD" -j"$(nproc)" --target "$@"
    else
        cmake --build "$BUILD" -j"$(nproc)"
    fi
}
