#!/bin/sh
# Runs the usage recipes of doc/usage.md as a user would, with the files that
# the page shows (doc/examples), against a built tamrik:
#
#   usage_test.sh bash|make|launcher|cmake|vim EXAMPLES [EMULATOR...] TAMRIK
#   usage_test.sh cmd EXAMPLES TAMRIK_EXE WINE MINGW_CXX
#
# Each compiles a broken source with the real compiler and checks that the
# diagnostics come out converted and that the failure is not lost. A missing
# tool skips the recipe (exit 77); with TAMRIK_REQUIRE_ALL=1 in the
# environment (the ci presets) it fails instead.
set -eu
recipe=$1 examples=$2
shift 2 # the rest: the command that runs tamrik, or (cmd) TAMRIK_EXE WINE MINGW_CXX
tests=$(cd "$(dirname "$0")" && pwd)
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
  # The locations that Vim's quickfix list reads from a log, as
  # file|line|column|message, one a line. FORMAT: a file of Vim commands
  # setting errorformat, or "" for Vim's default one.
  quickfix() {
    vim -N -u NONE -i NONE -n -es ${1:+-S "$1"} -c "cgetfile $2" \
      -c 'call writefile(map(filter(getqflist(), "v:val.valid"), "bufname(v:val.bufnr).\"|\".v:val.lnum.\"|\".v:val.col.\"|\".v:val.text"), "qf.txt")' \
      -c 'qall!' </dev/null || fail "vim failed"
    cat qf.txt
  }
  c++ -c broken.cpp -o broken.o 2>&1 | tamrik >out.txt || true
  printf 'two.cpp(7): note: no column here\n' >>out.txt
  quickfix "$examples/tamrik.vim" out.txt >read.txt
  echo "--- quickfix:" && cat read.txt
  grep -qx "broken.cpp|3|10|error: 'x' was not declared in this scope" read.txt ||
    fail "the quickfix list lacks the error with its file, line, column and message"
  grep -qx "two.cpp|7|0|note: no column here" read.txt || fail "a line without a column was not read"
  # Real compilers' diagnostics (gcc with and without columns, clang,
  # gfortran's location alone on its line, GNAT, javac, cobc): tamrik.vim
  # reads every location from tamrik's output that Vim's default errorformat
  # reads from the compilers' own, with its file and line, and its column
  # wherever the default reads one (for gfortran's it reads one more).
  tamrik <"$tests/compiler_diagnostics.txt" >out.txt
  quickfix "" "$tests/compiler_diagnostics.txt" | cut -d'|' -f1-3 >default.txt
  quickfix "$examples/tamrik.vim" out.txt | cut -d'|' -f1-3 >read.txt
  echo "--- read by Vim's default from the compilers, and by tamrik.vim from tamrik's output:"
  paste -d' ' default.txt read.txt | tee both.txt
  [ "$(wc -l <default.txt)" -gt 10 ] || fail "Vim's default errorformat read too little of the compilers' output"
  [ "$(wc -l <default.txt)" -eq "$(wc -l <read.txt)" ] ||
    fail "tamrik.vim reads $(wc -l <read.txt) locations, Vim's default $(wc -l <default.txt)"
  while read -r default read; do
    case $default in
    "${read%|*}|0" | "$read") ;;
    *) fail "tamrik.vim read $read where Vim's default read $default" ;;
    esac
  done <both.txt
  ;;
cmd)
  # As a Windows user runs them: the batch files as they ship, a stand-in
  # compiler (and mingw32-make) built by MinGW that writes gcc's diagnostics
  # to standard error and exits with the status it is given, and a runner
  # that starts a command as Ninja does.
  wine=$2 mingw_cxx=$3
  need "$mingw_cxx"
  for program in stand_in_compiler ninja_like; do
    "$mingw_cxx" -O2 -static -o "bin/$program.exe" "$tests/windows/$program.cpp" || fail "$program did not build"
  done
  cp bin/stand_in_compiler.exe bin/mingw32-make.exe
  for batch in build.cmd tamrik-launch.cmd; do
    [ "$(grep -c "$(printf '\r')\$" "$examples/$batch")" -eq "$(wc -l <"$examples/$batch")" ] ||
      fail "$batch does not end every line with CR LF, as cmd reads a batch file"
    cp "$examples/$batch" bin/
  done
  windows_path() { echo "Z:$1" | tr / '\\'; }
  export WINEPATH="$(windows_path "$work/bin")"
  # Runs a batch file's lines (CR LF) under Wine's cmd, the stand-in pausing
  # after its first line until the test has looked for that line in the
  # output. Sets status, and live: whether that line was out while the
  # compiler still ran. Under Wine's cmd, the command on the left of a pipe
  # writes into a file (the stand-in notes a disk file), which reaches
  # tamrik only when the command ends: live=no without waiting for it.
  run_batch() {
    printf '%s\r\n' "$@" >lines.cmd
    rm -f go stand_in_stderr.txt
    : >out.txt
    STAND_IN_PAUSE=$(windows_path "$work/go") "$wine" cmd /c lines.cmd </dev/null >out.txt 2>/dev/null &
    pid=$!
    live=unknown
    # A deadline (about two minutes of polls) only for a pipe that passes
    # nothing on while the compiler waits, which would otherwise wait forever.
    polls=0
    while [ "$live" = unknown ] && kill -0 "$pid" 2>/dev/null; do
      if grep -q "In function" out.txt; then
        live=yes
      elif [ -s stand_in_stderr.txt ] && [ "$(cat stand_in_stderr.txt)" != pipe ]; then
        live=no
      elif [ "$polls" -ge 2400 ]; then
        live=no
      else
        polls=$((polls + 1))
        sleep 0.05
      fi
    done
    touch go
    status=0
    wait "$pid" || status=$?
  }
  expect_not_live() {
    [ "$live" = no ] || fail "$1: live=$live; doc/usage.md says the lines came together at the end"
    [ "$(cat stand_in_stderr.txt)" = disk ] || fail "$1: the compiler's standard error was not a file"
  }
  # The plain pipe: Wine's cmd sends standard error past tamrik.
  run_batch '@mingw32-make 2>&1 | tamrik'
  if grep -q "broken.cpp(3):10:" out.txt; then
    fail "mingw32-make 2>&1 | tamrik converted under Wine: doc/usage.md says it does not"
  fi
  grep -q "broken.cpp:3:10: error:" out.txt || fail "the plain pipe lost the diagnostics"
  # The interactive form of the page.
  run_batch '@cmd /c "mingw32-make 2>&1" | tamrik'
  expect_converted
  expect_not_live 'cmd /c "mingw32-make 2>&1" | tamrik'
  # build.cmd keeps the build's status, run by cmd /c.
  for wanted in 2 0; do
    run_batch "@cmd /c build.cmd $wanted"
    [ "$status" -eq "$wanted" ] || fail "cmd /c build.cmd exited $status, not the build's $wanted"
    expect_converted
    expect_not_live build.cmd
  done
  # ... but not by call under Wine, which gives 1 for the build's 2.
  run_batch '@call build.cmd 2'
  [ "$status" -eq 1 ] || fail "call build.cmd exited $status: doc/usage.md says 1 under Wine"
  # The compiler launcher as Ninja runs a compile step, from paths with spaces.
  mkdir "launcher dir" "compiler dir"
  cp bin/tamrik.exe bin/tamrik-launch.cmd "launcher dir/"
  cp bin/stand_in_compiler.exe "compiler dir/"
  step="\"$(windows_path "$work/launcher dir/tamrik-launch.cmd")\" \"$(windows_path "$work/compiler dir/stand_in_compiler.exe")\""
  for wanted in 2 0; do
    run_batch "@bin\\ninja_like.exe $step $wanted"
    [ "$status" -eq "$wanted" ] || fail "the launcher's step exited $status, not the compiler's $wanted"
    expect_converted
    expect_not_live tamrik-launch.cmd
  done
  ;;
*)
  fail "no recipe $recipe"
  ;;
esac
echo "the $recipe recipe works"
