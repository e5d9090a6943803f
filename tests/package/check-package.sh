#!/usr/bin/env bash
# Checks that kestravo installs the way a Linux program should, from a
# configured and built build directory:
#
#   1. `cmake --install` with --prefix, and with DESTDIR, puts the program,
#      the manual page, the README and the licence (and the web page, where
#      it was built) where they belong, and nothing else;
#   2. the manual page is clean under mandoc's and groff's checks;
#   3. `cpack -G DEB` makes a package whose control fields and contents are
#      right (dpkg-deb -I, -c), and lintian finds no error in it;
#   4. the package unpacked into a throwaway root (dpkg -x) runs once, in a
#      pseudo-terminal, from start to sign-off to exit, and its
#      kestravo-export (where the build has it) writes its pictures;
#   5. with KESTRAVO_CHECK_DPKG_INSTALL=1, as root, on a machine where
#      kestravo is not installed: dpkg -i, the same run, dpkg --purge.
#
#   usage: tests/package/check-package.sh BUILD_DIR
#
# CMAKE and CPACK name the tools to use (ctest passes the ones the build was
# configured with). KESTRAVO_E2E_RUNNER, when set, is a command that runs a
# whole run of the binary given as its last argument end to end; see
# run_installed below.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
build=$(cd "$build" && pwd)
cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }
die() {
  echo "FAIL: $*" >&2
  exit 1
}

# The sign-off line as every tier expects it (tests/support/screens.txt):
# the text of the sign-off screen's first row, its trailing blanks cut.
signoff=$(sed -n '/^\[signoff\]$/{n;p;q}' "$(dirname "$0")/../support/screens.txt")
signoff=${signoff% | *}
signoff=${signoff%"${signoff##*[! ]}"}
[ -n "$signoff" ] || die "no sign-off row in tests/support/screens.txt"

# --- what the check needs --------------------------------------------------

missing=()
need() {  # need COMMAND DEBIAN_PACKAGE
  command -v "$1" >/dev/null 2>&1 || missing+=("$2 (for $1)")
}
need "$cmake" cmake
need "$cpack" cmake
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need lintian lintian
need tmux tmux
need gzip gzip
need file file
if ! command -v mandoc >/dev/null 2>&1 && ! command -v groff >/dev/null 2>&1; then
  missing+=("mandoc or groff-base (to check the manual page)")
fi
if [ ${#missing[@]} -gt 0 ]; then
  printf 'missing: %s\n' "${missing[@]}" >&2
  die "the packaging check needs the Debian packages above"
fi

[ -f "$build/CMakeCache.txt" ] || die "$build is not a configured build directory"
[ -x "$build/kestravo" ] || die "$build/kestravo is not built"
source_dir=$(sed -n 's/^kestravo_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
if [ -z "$source_dir" ] || [ -z "$version" ]; then
  die "cannot read the source directory and version from $build"
fi
has_readme=false
[ -f "$source_dir/README.md" ] && has_readme=true
# kestravo-export is built where libpng, libwebp and zlib are found.
has_export=false
[ -x "$build/export/kestravo-export" ] && has_export=true
# The web page, where the build made it (with emscripten): its files, as built.
page_dir=""
if grep -q '^KESTRAVO_PAGE_BUILT:INTERNAL=ON$' "$build/CMakeCache.txt"; then
  page_dir=$(sed -n 's/^KESTRAVO_PAGE_DIR:INTERNAL=//p' "$build/CMakeCache.txt")
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestravo-check.XXXXXX")
installed_by_us=false
cleanup() {
  if [ -S "$scratch/tmux" ]; then tmux -S "$scratch/tmux" kill-server 2>/dev/null || true; fi
  if $installed_by_us; then dpkg --purge kestravo >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# --- running the installed program -----------------------------------------

# Runs BINARY once in a pseudo-terminal (tmux, 80 x 25) in a directory of its
# own that holds a KESTRAVO.COM with every permission bit a run clears: one
# key during the cycle, one more once the sign-off line shows. Afterwards the
# exit status is 0, the last key is still there for the shell, the sign-off
# line is still on the screen, and KESTRAVO.COM is r-xr-xr-x.
run_in_tmux() {
  local binary=$1 what=$2
  local before=$failures run="$scratch/run-$what"
  mkdir -p "$run/cwd"
  : >"$run/cwd/KESTRAVO.COM"
  chmod 6777 "$run/cwd/KESTRAVO.COM"
  # The pane's shell runs the program in a UTF-8 locale, keeps its status,
  # reads the key that the program left unread, and stays, so that the
  # screen can still be read: tmux may blank a pane whose process is gone.
  cat >"$run/pane.sh" <<EOF
unset LC_ALL LC_CTYPE
export LANG=C.UTF-8
cd '$run/cwd' || exit
'$binary'
echo \$? >'$run/status'
IFS= read -r -s -n 1 -t 2 key
printf '%s' "\$key" >'$run/leftover'
exec sleep 600
EOF
  local t=(tmux -S "$scratch/tmux" -f /dev/null)
  "${t[@]}" -u new-session -d -x 80 -y 25 -s check "bash '$run/pane.sh'"

  # The limits below are only guards against a hang, long enough for a
  # busy machine: cursor_becomes FLAG LIMIT waits until the pane's cursor is
  # hidden (0) or shown (1), for LIMIT s from the start at the most.
  local started=$SECONDS screen="" shown=false
  cursor_becomes() {
    while [ $((SECONDS - started)) -lt "$2" ]; do
      [ "$("${t[@]}" display-message -p -t check '#{cursor_flag}')" = "$1" ] && return 0
      sleep 0.05
    done
    return 1
  }
  cursor_becomes 0 60 || fail "$what: the cursor was not hidden within 60 s of the start"
  "${t[@]}" send-keys -t check x
  # The sign-off screen is the one that shows the cursor again; its line is
  # there by then, written before the cursor is shown.
  cursor_becomes 1 120 && shown=true
  local waited=$((SECONDS - started))
  screen=$("${t[@]}" capture-pane -p -t check)
  if ! $shown; then
    fail "$what: no sign-off screen within 120 s; the screen shows:"$'\n'"$screen"
  elif [ "$(head -n 1 <<<"$screen" | sed 's/ *$//')" != "$signoff" ]; then
    fail "$what: the sign-off's row 1 is not the expected one (expected | shown):"$'\n'"$signoff | $(head -n 1 <<<"$screen")"
  fi
  if $shown; then
    # The first pass ends 6.72 s after the start at the earliest (the pauses
    # keep to deadlines from the first one, and a busy machine can only make
    # them later): the key waits for it. In whole seconds, counted from
    # before the start, that is 6 at least.
    [ "$waited" -ge 6 ] || fail "$what: the sign-off came after ${waited} s, before the end of the first pass"
    # A key that comes while the hold still throws keys away is lost: send
    # it again until the program ends (every 3 s, for a minute at most).
    for _ in $(seq 20); do
      "${t[@]}" send-keys -t check y
      for _ in $(seq 30); do
        [ -s "$run/status" ] && break 2
        sleep 0.1
      done
    done
  fi
  for _ in $(seq 300); do
    [ -e "$run/leftover" ] && break
    sleep 0.1
  done
  screen=$("${t[@]}" capture-pane -p -t check 2>/dev/null || true)
  "${t[@]}" kill-server 2>/dev/null || true

  local status mode
  status=$(cat "$run/status" 2>/dev/null || echo "none (still running)")
  [ "$status" = 0 ] || fail "$what: exit status $status, not 0"
  [ "$(cat "$run/leftover" 2>/dev/null)" = y ] || fail "$what: the last key was not left unread"
  [ "$(head -n 1 <<<"$screen" | sed 's/ *$//')" = "$signoff" ] ||
    fail "$what: the sign-off line did not stay on row 1 after the end; the screen shows:"$'\n'"$screen"
  mode=$(stat -c %a "$run/cwd/KESTRAVO.COM")
  [ "$mode" = 555 ] || fail "$what: KESTRAVO.COM left with mode $mode, not 555"
  [ "$failures" -eq "$before" ] && ok "$what: one run, start to sign-off to exit, in a pty"
  return 0
}

# Runs the installed BINARY once end to end. The project's end-to-end
# harness (libvterm in a pseudo-terminal) belongs here: when the build
# provides it, KESTRAVO_E2E_RUNNER holds its command, it is given the binary
# as its last argument in an empty working directory, and its exit status
# says whether the run passed. The tmux run above is kept alongside it, as a
# check that needs nothing of the build.
run_installed() {
  local binary=$1 what=$2
  [ -x "$binary" ] || {
    fail "$what: $binary is not there"
    return 0
  }
  run_in_tmux "$binary" "$what"
  if [ -n "${KESTRAVO_E2E_RUNNER:-}" ]; then
    mkdir -p "$scratch/e2e-$what"
    if (cd "$scratch/e2e-$what" && $KESTRAVO_E2E_RUNNER "$binary"); then
      ok "$what: end-to-end harness"
    else
      fail "$what: end-to-end harness"
    fi
  fi
}

# --- 1. cmake --install ----------------------------------------------------

# The files below PREFIX in ROOT, one relative path a line, sorted.
files_under() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort); }

expected_install() {
  local prefix=${1#/}
  {
    echo "${prefix:+$prefix/}bin/kestravo"
    echo "${prefix:+$prefix/}share/man/man1/kestravo.1"
    if $has_export; then
      echo "${prefix:+$prefix/}bin/kestravo-export"
      echo "${prefix:+$prefix/}share/man/man1/kestravo-export.1"
    fi
    echo "${prefix:+$prefix/}share/doc/kestravo/LICENSE"
    $has_readme && echo "${prefix:+$prefix/}share/doc/kestravo/README.md"
    [ -z "$page_dir" ] || files_under "$page_dir" | sed "s|^|${prefix:+$prefix/}share/kestravo/web/|"
  } | sort
}

check_install_tree() {  # ROOT PREFIX WHAT
  local root=$1 prefix=$2 what=$3
  if ! diff -u <(expected_install "$prefix") <(files_under "$root") >"$scratch/diff"; then
    fail "$what: installed files differ from the expected ones:"$'\n'"$(cat "$scratch/diff")"
    return 0
  fi
  local top=$root/${prefix#/}
  if ! [ -x "$top/bin/kestravo" ] || ! file -b "$top/bin/kestravo" | grep -q ELF; then
    fail "$what: bin/kestravo is not an executable program"
  fi
  cmp -s "$top/share/doc/kestravo/LICENSE" "$source_dir/LICENSE" || fail "$what: LICENSE differs"
  if $has_readme; then
    cmp -s "$top/share/doc/kestravo/README.md" "$source_dir/README.md" || fail "$what: README.md differs"
  fi
  if [ -n "$page_dir" ]; then
    local file
    for file in $(files_under "$page_dir"); do
      cmp -s "$top/share/kestravo/web/$file" "$page_dir/$file" || fail "$what: the page's $file differs"
    done
  fi
  grep -q "^\.TH KESTRAVO 1 .*\"kestravo $version\"" "$top/share/man/man1/kestravo.1" ||
    fail "$what: the manual page does not give version $version"
  if $has_export; then
    grep -q "^\.TH KESTRAVO-EXPORT 1 .*\"kestravo $version\"" "$top/share/man/man1/kestravo-export.1" ||
      fail "$what: kestravo-export's manual page does not give version $version"
  fi
  ok "$what: $(files_under "$root" | wc -l) files where they belong"
}

"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" ||
  die "cmake --install --prefix failed: $(cat "$scratch/install.log")"
check_install_tree "$scratch/prefix" "" "cmake --install --prefix"

DESTDIR="$scratch/destdir" "$cmake" --install "$build" --prefix /opt/kestravo >"$scratch/install.log" ||
  die "DESTDIR cmake --install failed: $(cat "$scratch/install.log")"
check_install_tree "$scratch/destdir" /opt/kestravo "DESTDIR=... cmake --install --prefix /opt/kestravo"

# --- 2. the manual page ----------------------------------------------------

page="$scratch/prefix/share/man/man1/kestravo.1"
lint_page() {  # PAGE WHAT
  local page=$1 what=$2 out
  if command -v mandoc >/dev/null 2>&1; then
    if out=$(mandoc -T lint -W style "$page" 2>&1) && [ -z "$out" ]; then
      ok "$what: mandoc -T lint -W style"
    else
      fail "$what: mandoc -T lint:"$'\n'"$out"
    fi
  fi
  if command -v groff >/dev/null 2>&1; then
    out=$(groff -man -ww -z "$page" 2>&1)
    if [ -z "$out" ]; then ok "$what: groff -man -ww -z"; else fail "$what: groff -man -ww:"$'\n'"$out"; fi
  fi
  if command -v man >/dev/null 2>&1; then
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -z "$out" ]; then ok "$what: man --warnings"; else fail "$what: man --warnings:"$'\n'"$out"; fi
  fi
}
lint_page "$page" "kestravo.1"
for section in NAME SYNOPSIS DESCRIPTION TERMINAL ENVIRONMENT FILES "EXIT STATUS" NOTES "SEE ALSO"; do
  grep -q "^\.SH \"*$section\"*\$" "$page" || fail "kestravo.1: no section $section"
done
if $has_export; then
  export_page="$scratch/prefix/share/man/man1/kestravo-export.1"
  lint_page "$export_page" "kestravo-export.1"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES "SEE ALSO"; do
    grep -q "^\.SH \"*$section\"*\$" "$export_page" || fail "kestravo-export.1: no section $section"
  done
fi

# --- 3. the Debian package -------------------------------------------------

(cd "$build" && "$cpack" -G DEB -B "$scratch/package" --config "$build/CPackConfig.cmake") \
  >"$scratch/cpack.log" 2>&1 || die "cpack -G DEB failed:"$'\n'"$(cat "$scratch/cpack.log")"
debs=("$scratch"/package/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  die "cpack made no single .deb: ${debs[*]}"
fi
deb=${debs[0]}
echo "--- dpkg-deb -I $(basename "$deb")"
dpkg-deb -I "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
before=$failures
[ "$(field Package)" = kestravo ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version), not $version-1"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
section=$(field Section)
[ "$section" = misc ] || fail "Section: $section, not misc"
[ -n "$(field Priority)" ] || fail "no Priority"
grep -q '<.*@.*>' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
grep -q 'libc6' <<<"$(field Depends)" || fail "Depends, from dpkg-shlibdeps, lacks libc6: $(field Depends)"
if $has_export; then
  for dependency in console-data libpng16-16 libwebpmux3 zlib1g; do
    grep -Eq "(^|, )$dependency( |,|$)" <<<"$(field Depends)" ||
      fail "Depends lacks $dependency, which kestravo-export needs: $(field Depends)"
  done
fi
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "Description has no extended part"
[ "$failures" -eq "$before" ] && ok "control fields"

bindir=usr/bin
echo "--- dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb" | tee "$scratch/contents"
contents_ok=true
expect_entry() {  # MODE PATH
  grep -Eq "^$1 root/root +[0-9]+ [-0-9]+ [:0-9]+ \./$2\$" "$scratch/contents" || {
    fail "package: no $2 with mode $1, owned by root"
    contents_ok=false
  }
}
expect_entry -rwxr-xr-x "$bindir/kestravo"
expect_entry -rw-r--r-- usr/share/man/man1/kestravo.1.gz
if $has_export; then
  expect_entry -rwxr-xr-x "$bindir/kestravo-export"
  expect_entry -rw-r--r-- usr/share/man/man1/kestravo-export.1.gz
fi
# Every file, and no other: the entries above and the lintian override.
expected_files=$(
  {
    echo "$bindir/kestravo"
    echo usr/share/man/man1/kestravo.1.gz
    echo usr/share/doc/kestravo/copyright
    echo usr/share/doc/kestravo/changelog.Debian.gz
    echo usr/share/lintian/overrides/kestravo
    $has_readme && echo usr/share/doc/kestravo/README.md
    if $has_export; then
      echo "$bindir/kestravo-export"
      echo usr/share/man/man1/kestravo-export.1.gz
    fi
  } | sort
)
packaged_files=$(grep -v '^d' "$scratch/contents" | sed 's|.* \./||' | sort)
if [ "$expected_files" != "$packaged_files" ]; then
  fail "package: the files differ from the expected ones:"$'\n'"$(diff <(echo "$expected_files") <(echo "$packaged_files"))"
  contents_ok=false
fi
expect_entry -rw-r--r-- usr/share/doc/kestravo/copyright
expect_entry -rw-r--r-- usr/share/doc/kestravo/changelog.Debian.gz
$has_readme && expect_entry -rw-r--r-- usr/share/doc/kestravo/README.md
if grep -vq ' \./usr/' "$scratch/contents"; then
  fail "package: files outside /usr"
  contents_ok=false
fi
if grep -Eq '/LICENSE$|/kestravo\.1$' "$scratch/contents"; then
  fail "package: holds the plain licence or an uncompressed manual page"
  contents_ok=false
fi
if awk '{print $2}' "$scratch/contents" | grep -vq '^root/root$'; then
  fail "package: files not owned by root/root"
  contents_ok=false
fi
$contents_ok && ok "package contents"

echo "--- lintian $(basename "$deb")"
lintian_out=$(lintian --display-info --pedantic --fail-on error "$deb" 2>&1) && lintian_rc=0 || lintian_rc=$?
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out" || true)
[ -n "$lintian_out" ] && echo "$lintian_out"
summary=$(grep -oE '^[EWIPXO]:' <<<"$lintian_out" | sort | uniq -c | awk '{printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2}' || true)
if [ "$lintian_rc" -eq 0 ]; then
  ok "lintian: no errors${summary:+ (tags: $summary)}"
else
  fail "lintian: status $lintian_rc${summary:+ (tags: $summary)}"
fi

# --- 4. the package in a throwaway root --------------------------------------

root="$scratch/root"
dpkg -x "$deb" "$root"
zcat "$root/usr/share/man/man1/kestravo.1.gz" >"$scratch/kestravo.1"
lint_page "$scratch/kestravo.1" "packaged kestravo.1.gz"
zcat "$root/usr/share/doc/kestravo/changelog.Debian.gz" | head -n 1 | grep -q "^kestravo ($version-1) " ||
  fail "changelog.Debian.gz does not start with version $version-1"
file -b "$root/$bindir/kestravo" | grep -q ', stripped' || fail "the packaged program is not stripped"
run_installed "$root/$bindir/kestravo" "dpkg -x"
if $has_export; then
  zcat "$root/usr/share/man/man1/kestravo-export.1.gz" >"$scratch/kestravo-export.1"
  lint_page "$scratch/kestravo-export.1" "packaged kestravo-export.1.gz"
  file -b "$root/$bindir/kestravo-export" | grep -q ', stripped' || fail "the packaged kestravo-export is not stripped"
  mkdir -p "$scratch/export"
  if (cd "$scratch/export" && "$root/$bindir/kestravo-export" --still ad.png --animation ad.webp --ans ad.ans) &&
     file -b "$scratch/export/ad.png" | grep -q '^PNG image data, 720 x 400' &&
     file -b "$scratch/export/ad.webp" | grep -q 'Web/P image' &&
     [ "$(tail -c 128 "$scratch/export/ad.ans" | head -c 7)" = SAUCE00 ]; then
    ok "dpkg -x: kestravo-export writes the still, the animation and the ANSI art"
  else
    fail "dpkg -x: kestravo-export did not write its three files: $(ls -l "$scratch/export")"
  fi
fi

# --- 5. dpkg -i, when asked and safe ------------------------------------------

if [ "${KESTRAVO_CHECK_DPKG_INSTALL:-0}" = 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "skip: dpkg -i needs root"
  elif known=$(dpkg-query -W -f='${Status}' kestravo 2>/dev/null) && [ "${known##* }" != not-installed ]; then
    echo "skip: dpkg -i: kestravo is on this machine already ($known) and is left alone"
  else
    installed_by_us=true
    if dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1; then
      ok "dpkg -i"
      dpkg -L kestravo | grep -qx "/$bindir/kestravo" || fail "dpkg -L: no /$bindir/kestravo"
      # Some minimal images tell dpkg to leave manual pages out.
      if [ -e /usr/share/man/man1/kestravo.1.gz ]; then
        [ "$(man -w kestravo 2>/dev/null)" = /usr/share/man/man1/kestravo.1.gz ] ||
          fail "man -w kestravo does not find the page"
      fi
      run_installed "/$bindir/kestravo" "dpkg -i"
      dpkg --purge kestravo >"$scratch/dpkg.log" 2>&1 || fail "dpkg --purge: $(cat "$scratch/dpkg.log")"
      installed_by_us=false
      [ ! -e "/$bindir/kestravo" ] || fail "dpkg --purge left /$bindir/kestravo"
      ok "dpkg --purge"
    else
      fail "dpkg -i:"$'\n'"$(cat "$scratch/dpkg.log")"
    fi
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures packaging check(s) failed" >&2
  exit 1
fi
echo "all packaging checks passed"
