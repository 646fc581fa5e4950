# Shared by scripts/run and scripts/test: installs what is missing and configures a build.
# Sourced, not run.

VARNELO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

VARNELO_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache libglib2.0-dev
  qt6-base-dev qt6-image-formats-plugins libgl-dev zlib1g-dev
  libgtest-dev libgmock-dev libicu-dev
)

varnelo_install_deps() {
  local missing=()
  local p
  for p in "${VARNELO_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Parallel jobs of a build and of the test run (VARNELO_JOBS, else one per processor).
varnelo_jobs() {
  echo "${VARNELO_JOBS:-$(nproc)}"
}

# varnelo_build DIR BUILD_TYPE [cmake options...]
varnelo_build() {
  local dir="$1" type="$2"
  shift 2
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$VARNELO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  else
    cmake "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$(varnelo_jobs)"
}
