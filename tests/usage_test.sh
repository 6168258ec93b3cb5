#!/bin/sh
# Runs the usage recipes of doc/usage.md as a user would, with the files that
# the page shows (doc/examples), against a built tamrik:
#
#   usage_test.sh bash|make|launcher|cmake|vim EXAMPLES [EMULATOR...] TAMRIK
#   usage_test.sh cmd EXAMPLES TAMRIK_EXE WINE
#
# Each compiles a broken source with the real compiler and checks that the
# diagnostics come out converted and that the failure is not lost. A missing
# tool skips the recipe (exit 77); with TAMRIK_REQUIRE_ALL=1 in the
# environment (the ci presets) it fails instead.
set -eu
recipe=$1 examples=$2
shift 2 # the rest: the command that runs tamrik, or (cmd) TAMRIK_EXE WINE
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C

fail() {
  echo "FAIL: $*"
  echo "--- output:"
  cat out.txt 2>/dev/null || true
  exit 1
}
need() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ "${TAMRIK_REQUIRE_ALL:-0}" = 1 ]; then
    fail "TAMRIK_REQUIRE_ALL: the $recipe recipe must run, but $1 was not found (scripts/install-deps test)"
  fi
  echo "skipped: the $recipe recipe needs $1 (scripts/install-deps test)"
  exit 77
}
# The output holds the converted location and none in the colon form.
expect_converted() {
  grep -q "broken.cpp(3):10: error: 'x' was not declared" out.txt || fail "no converted location"
  if grep -q "broken.cpp:3:" out.txt; then fail "a location left in the colon form"; fi
}

need c++
mkdir bin
if [ "$recipe" = cmd ]; then
  cp "$1" bin/tamrik.exe
elif [ $# -eq 1 ]; then
  ln -s "$1" bin/tamrik
else
  # `tamrik` on the PATH: the emulator running the program.
  {
    echo '#!/bin/sh'
    printf 'exec'
    for word in "$@"; do
      printf " '%s'" "$(printf '%s' "$word" | sed "s/'/'\\\\''/g")"
    done
    echo ' "$@"'
  } >bin/tamrik
  chmod +x bin/tamrik
fi
PATH=$work/bin:$PATH
printf '#include <cstdio>\nint main() {\n  return x;\n}\n' >broken.cpp
printf 'int main() { return 0; }\n' >fine.cpp

case $recipe in
bash)
  need bash
  status=0
  bash -c 'set -o pipefail; c++ -c broken.cpp -o broken.o 2>&1 | tamrik' >out.txt || status=$?
  [ "$status" -ne 0 ] || fail "the pipeline succeeded although the compile failed"
  expect_converted
  bash -c 'set -o pipefail; c++ -c fine.cpp -o fine.o 2>&1 | tamrik' >out.txt ||
    fail "the pipeline failed although the compile succeeded"
  ;;
make)
  need make
  need bash
  cp "$examples/Makefile" .
  status=0
  make broken.o >out.txt 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "make succeeded although the compile failed"
  expect_converted
  make fine.o >out.txt 2>&1 || fail "make failed although the compile succeeded"
  ;;
launcher)
  # The POSIX sh launcher, run by dash where there is one.
  shell=sh
  if command -v dash >/dev/null 2>&1; then shell=dash; fi
  status=0
  "$shell" "$examples/tamrik-launch" c++ -c broken.cpp -o broken.o >out.txt || status=$?
  [ "$status" -eq 1 ] || fail "the launcher exited $status, not the compiler's 1"
  expect_converted
  "$shell" "$examples/tamrik-launch" sh -c 'exit 7' >out.txt || status=$?
  [ "$status" -eq 7 ] || fail "the launcher exited $status, not the command's 7"
  ;;
cmake)
  need cmake
  need ninja
  mkdir project
  cp broken.cpp fine.cpp project/
  printf 'cmake_minimum_required(VERSION 3.16)\nproject(p CXX)\nadd_executable(fine fine.cpp)\nadd_executable(broken broken.cpp)\n' >project/CMakeLists.txt
  cmake -G Ninja -S project -B build -DCMAKE_CXX_COMPILER_LAUNCHER="$examples/tamrik-launch" \
    >/dev/null || fail "configure failed"
  status=0
  cmake --build build >out.txt 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "the build succeeded although a compile failed"
  expect_converted
  cmake --build build --target fine >out.txt 2>&1 || fail "a good target did not build"
  ;;
vim)
  need vim
  c++ -c broken.cpp -o broken.o 2>&1 | tamrik >out.txt || true
  printf 'two.cpp(7): note: no column here\n' >>out.txt
  vim -N -u NONE -i NONE -n -es -S "$examples/tamrik.vim" -c 'cgetfile out.txt' \
    -c 'call writefile(map(filter(getqflist(), "v:val.valid"), "bufname(v:val.bufnr).\"|\".v:val.lnum.\"|\".v:val.col.\"|\".v:val.text"), "qf.txt")' \
    -c 'qall!' </dev/null || fail "vim failed"
  echo "--- quickfix:" && cat qf.txt
  grep -qx "broken.cpp|3|10|error: 'x' was not declared in this scope" qf.txt ||
    fail "the quickfix list lacks the error with its file, line, column and message"
  grep -qx "two.cpp|7|0|note: no column here" qf.txt || fail "a line without a column was not read"
  ;;
cmd)
  wine=$2
  # A stand-in for mingw32-make: prints a diagnostic and fails with status 2.
  printf '@echo off\r\necho broken.cpp:3:10: error: '"'"'x'"'"' was not declared in this scope\r\nexit /b 2\r\n' \
    >bin/mingw32-make.cmd
  export WINEPATH="Z:$(echo "$work/bin" | tr / '\\\\')"
  sed 's/$/\r/' "$examples/build.cmd" >build.cmd
  status=0
  "$wine" cmd /c build.cmd </dev/null >out.txt 2>/dev/null || status=$?
  [ "$status" -eq 2 ] || fail "build.cmd exited $status, not the build's 2"
  expect_converted
  # Interactively: the plain pipe.
  "$wine" cmd /c 'mingw32-make 2>&1 | tamrik' </dev/null >out.txt 2>/dev/null
  expect_converted
  ;;
*)
  fail "no recipe $recipe"
  ;;
esac
echo "the $recipe recipe works"
