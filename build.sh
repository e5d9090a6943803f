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

# The Debian packages, by part: cmake/debian-packages.txt has them once.
# packages NAME...: those of the lines named; packages: those of every line.
packages() {
  local line wanted=" $* "
  local -a words
  while IFS= read -r line; do
    case "$line" in '#'* | '') continue ;; esac
    if [ $# -eq 0 ] || [[ "$wanted" == *" ${line%%:*} "* ]]; then
      read -ra words <<<"${line#*:}"
      [ ${#words[@]} -eq 0 ] || printf '%s\n' "${words[@]}"
    fi
  done <cmake/debian-packages.txt | sort -u
}

# provided NAME: an installed package provides NAME (a nodejs from
# elsewhere that bundles npm, and conflicts with Debian's).
provided() {
  dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null | awk -F'|' -v want="$1" '
    $1 ~ /^ii/ { n = split($2, names, ","); for (i = 1; i <= n; ++i) {
      sub(/\(.*\)/, "", names[i]); gsub(/ /, "", names[i]); if (names[i] == want) found = 1 } }
    END { exit !found }'
}

need() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      provided "$package" || missing+=("$package")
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
    mapfile -t wanted < <(packages program)
    need "${wanted[@]}"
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
    mapfile -t wanted < <(packages)
    need "${wanted[@]}"
    # Every tier of tests is built and run here: a tier CMake would leave
    # out for want of a tool stops the configure, and a test that skips
    # itself for want of one fails the run. Only a test of a suite named
    # ...AsRoot, which needs root and skips without it, may go unrun, and
    # only when this is not root: one line names those not run.
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKESTRAVO_SANITIZE=ON -DKESTRAVO_WERROR=ON \
          -DKESTRAVO_REQUIRE_ALL_TIERS=ON
    cmake --build build-test -j "$jobs"
    cd build-test
    ctest --output-on-failure -j "$jobs" --output-junit ctest-results.xml
    mapfile -t notrun < <(grep -o '<testcase name="[^"]*"[^>]*status="notrun"' ctest-results.xml | cut -d'"' -f2)
    as_root=() other=()
    for name in "${notrun[@]}"; do
      if [ "$(id -u)" -ne 0 ] && [[ "$name" == *AsRoot.* ]]; then as_root+=("$name"); else other+=("$name"); fi
    done
    [ ${#as_root[@]} -eq 0 ] || echo "Not run, as they need root and this is not root: ${as_root[*]}" >&2
    if [ ${#other[@]} -gt 0 ]; then
      echo "These tests were skipped, and every test must run here:" >&2
      printf '%s\n' "${other[@]}" >&2
      exit 1
    fi
    ;;
  *)
    echo "usage: ./build.sh run | ./build.sh test" >&2
    exit 2
    ;;
esac
