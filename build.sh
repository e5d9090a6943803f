#!/usr/bin/env bash
# Builds kestravo and runs it, or builds it and runs every test.
#
#   ./build.sh run     build, then play the advertisement in this terminal
#   ./build.sh test    build with the sanitizers, then run every test
#
# What is missing of the Debian packages it needs is installed when this
# runs as root with apt-get; otherwise it says what to install and stops.
set -euo pipefail
cd "$(dirname "$0")"

run_packages=(cmake g++ make)
test_packages=("${run_packages[@]}" googletest libgtest-dev libvterm-dev pkg-config tmux
               xterm xvfb xdotool x11-apps xfonts-base libx11-dev
               dpkg-dev lintian mandoc groff-base file dosbox libpng-dev
               zlib1g-dev console-data libwebp-dev chromium emscripten
               qemu-system-x86 linux-image-amd64 busybox-static cpio python3)

need() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "Installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  else
    echo "kestravo needs these Debian packages: ${missing[*]}" >&2
    echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
  run)
    need "${run_packages[@]}"
    # Quiet when it works; the whole log when it does not.
    log=$(mktemp)
    if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRAVO_TESTS=OFF -DKESTRAVO_BENCH=OFF &&
           cmake --build build -j "$jobs"; } >"$log" 2>&1; then
      cat "$log" >&2
      rm -f "$log"
      exit 1
    fi
    rm -f "$log"
    exec ./build/kestravo
    ;;
  test)
    need "${test_packages[@]}"
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKESTRAVO_SANITIZE=ON -DKESTRAVO_WERROR=ON
    cmake --build build-test -j "$jobs"
    cd build-test
    ctest --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: ./build.sh run | ./build.sh test" >&2
    exit 2
    ;;
esac
