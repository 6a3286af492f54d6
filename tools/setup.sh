# Shared by ./run and ./test: installs the Debian packages the project needs,
# then configures and builds. Sourced, not run.

MELVANE_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev libgl-dev
  libfluidsynth-dev librtmidi-dev libsndfile1-dev portaudio19-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev
  clang-14 libclang-rt-14-dev lld
  fonts-dejavu-core fonts-liberation2 fonts-urw-base35 fonts-comic-neue lilypond-fonts
  timgm6mb-soundfont
  xvfb xauth dbus-daemon libxml2-utils sox desktop-file-utils
  alsa-utils
  midicsv python3-mido poppler-utils
  fluidsynth
  libpugixml-dev
  abcmidi
  lilypond
  openssl
  python3
)

melvane_install_packages() {
  local missing=()
  local p
  for p in "${MELVANE_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" || return 1
}

# The compiler cache is shared by every checkout on the machine: paths under
# the checkout are hashed relative to it and the build folder is left out of
# the hash, so a fresh clone of the same commit compiles from the cache.
melvane_ccache_environment() {
  export CCACHE_BASEDIR="$MELVANE_ROOT"
  export CCACHE_NOHASHDIR=true
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
}

# melvane_build <build-dir> [extra cmake args...]
melvane_build() {
  local dir="$1"; shift
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  melvane_ccache_environment
  cmake -S "$MELVANE_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" || return 1
  cmake --build "$dir" -j "$jobs" || return 1
}
