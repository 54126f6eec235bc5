# Shared set-up of scripts/run and scripts/test: installs what is missing, then builds.
# Sourced, not run. Leaves BUILD_DIR set to the build folder.
set -euo pipefail

ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${QUARNEL_BUILD_DIR:-$ROOT_DIR/build}"

APT_PACKAGES=(
  g++ cmake make ninja-build pkg-config
  qt6-base-dev libopencv-core-dev libopencv-imgproc-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libvulkan1 mesa-vulkan-drivers libegl1 libegl-mesa0 libgles2 libgl1-mesa-dri
  nodejs npm
  zlib1g-dev
  xvfb xauth librsvg2-bin python3-ezdxf fonts-noto-color-emoji
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
  local missing=()
  local pkg
  for pkg in "${APT_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  # A machine that already has node and npm (for instance from nodesource) needs no Debian copies.
  if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
    local kept=()
    for pkg in "${missing[@]}"; do
      [ "$pkg" = nodejs ] || [ "$pkg" = npm ] || kept+=("$pkg")
    done
    missing=("${kept[@]+"${kept[@]}"}")
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

install_npm_dependencies() {
  local dir="$ROOT_DIR/deps/webgpu"
  local stamp="$dir/node_modules/.quarnel-lock"
  if [ -f "$stamp" ] && cmp -s "$stamp" "$dir/package-lock.json"; then
    return
  fi
  (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund)
  cp "$dir/package-lock.json" "$stamp"
}

build_quarnel() {
  local generator=()
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    cmake -S "$ROOT_DIR" -B "$BUILD_DIR" "${generator[@]+"${generator[@]}"}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

install_missing_packages
install_npm_dependencies
build_quarnel
