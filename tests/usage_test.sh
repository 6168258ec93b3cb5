#!/bin/sh
# Runs the usage recipes of doc/usage.md as a user would, with the files that
# the page shows (doc/examples), against a built tamrik:
#
#   usage_test.sh bash|make|launcher|cmake|vim EXAMPLES [EMULATOR...] TAMRIK
#   usage_test.sh cmd|windows_launcher EXAMPLES TAMRIK_EXE LAUNCHER_EXE WINE MINGW_CXX
#
# Each compiles a broken source with the real compiler and checks that the
# diagnostics come out converted and that the failure is not lost. A missing
# tool skips the recipe (exit 77); with TAMRIK_REQUIRE_ALL=1 in the
# environment (the ci presets) it fails instead.
set -eu
recipe=$1 examples=$2
shift 2 # the rest: the command that runs tamrik, or (Windows) TAMRIK_EXE LAUNCHER_EXE WINE MINGW_CXX
tests=$(cd "$(dirname "$0")" && pwd)
page=$examples/../usage.md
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
# The output holds the converted location of SOURCE's diagnostic (broken.cpp
# by default) and none in the colon form.
expect_converted() {
  src=${1:-broken.cpp}
  case $src in
  broken.cpp) wanted="broken.cpp(3):10: error: 'x' was not declared" ;;
  broken_c.c) wanted="broken_c.c(2):10: error: 'x' undeclared" ;;
  warn.cpp) wanted="warn.cpp(2):7: warning: unused variable 'unused'" ;;
  a.cpp) wanted="a.cpp(3):10: error: 'x' was not declared" ;;
  esac
  grep -q "$wanted" out.txt || fail "no converted location for $src"
  if grep -q "$src:[0-9]" out.txt; then fail "a location left in the colon form"; fi
}

need c++
mkdir bin
if [ "$recipe" = cmd ] || [ "$recipe" = windows_launcher ]; then
  cp "$1" bin/tamrik.exe
elif [ $# -eq 1 ]; then
  ln -s "$1" bin/tamrik
else
  # `tamrik` on the PATH: the emulator, by its full path, running the program.
  emulator=$(command -v "$1" || echo "$1")
  shift
  set -- "$emulator" "$@"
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
printf 'int main() {\n  int unused;\n  return 0;\n}\n' >warn.cpp

# The Windows recipes' setup: the stand-ins built by MinGW (a compiler, also
# standing in for mingw32-make, that prints its arguments, writes gcc's
# diagnostics to standard error and exits with the status it is given; a
# runner that starts a command line read from a file as Ninja does), and the
# launcher in bin\ beside tamrik.exe.
#   windows_setup TAMRIK_EXE LAUNCHER_EXE WINE MINGW_CXX
windows_setup() {
  launcher_exe=$2 wine=$3 mingw_cxx=$4
  need "$mingw_cxx"
  for program in stand_in_compiler ninja_like; do
    "$mingw_cxx" -O2 -static -o "bin/$program.exe" "$tests/windows/$program.cpp" || fail "$program did not build"
  done
  cp bin/stand_in_compiler.exe bin/mingw32-make.exe
  cp "$launcher_exe" bin/tamrik-launch.exe
  export WINEPATH="$(windows_path "$work/bin")"
}
windows_path() { echo "Z:$1" | tr / '\\'; }
# Runs a batch file's lines (CR LF) under Wine's cmd, its standard output
# into out.txt, the stand-in pausing after its first line until the test has
# looked for that line in the output. Sets status, and live: whether that
# line was out while the compiler still ran. Under Wine's cmd, the command on
# the left of a pipe writes into a file (the stand-in notes a disk file),
# which reaches tamrik only when the command ends: live=no without waiting
# for it.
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
  wait_for_end "$pid" || status=$?
}
# Waits for the process PID to end and gives its status; fails where it has
# not ended after about two minutes of polls (a launcher that never ends, as
# one whose tamrik never sees its input end would not).
wait_for_end() {
  polls=0
  while kill -0 "$1" 2>/dev/null && [ "$polls" -lt 2400 ]; do
    polls=$((polls + 1))
    sleep 0.05
  done
  if kill -0 "$1" 2>/dev/null; then
    kill "$1"
    fail "the step did not end within two minutes"
  fi
  wait "$1"
}
expect_live() {
  [ "$live" = yes ] || fail "$1: live=$live; the first line did not come out while the compiler ran"
}
expect_not_live() {
  [ "$live" = no ] || fail "$1: live=$live; doc/usage.md says the lines came together at the end"
  [ "$(cat stand_in_stderr.txt)" = disk ] || fail "$1: the compiler's standard error was not a file"
}
# What the stand-in writes for the arguments in the file ARGV (argv[0]
# first, a line each), and then its diagnostics, converted or unconverted:
# every line ended by CR LF, as the C runtime's text mode writes it. No
# argument that the tests give holds a colon before a digit, so that tamrik
# passes the argument lines as they are.
stand_in_output() {
  awk -v form="$2" 'BEGIN { ORS = "\r\n" }
    { print "argv[" NR - 1 "]=" $0 }
    END {
      print "broken.cpp: In function '\''int main()'\'':"
      if (form == "converted") {
        print "broken.cpp(3):10: error: '\''x'\'' was not declared in this scope"
        print "broken.cpp(4):1: warning: no return statement in function returning non-void"
      } else {
        print "broken.cpp:3:10: error: '\''x'\'' was not declared in this scope"
        print "broken.cpp:4:1: warning: no return statement in function returning non-void"
      }
    }' "$1"
}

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
  need cc
  cp "$examples/Makefile" .
  printf 'int main(void) {\n  return x;\n}\n' >broken_c.c
  printf 'int main(void) { return 0; }\n' >fine_c.c
  for language in cpp c; do
    broken=broken fine=fine
    [ "$language" = cpp ] || broken=broken_c fine=fine_c
    status=0
    make "$broken.o" >out.txt 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "make succeeded although the $language compile failed"
    expect_converted "$broken.$language"
    make "$fine.o" >out.txt 2>&1 || fail "make failed although the $language compile succeeded"
  done
  ;;
launcher)
  # The POSIX sh launcher run by its full path, as a CMake launcher names it,
  # from a PATH that holds the compiler and its assembler alone (and tamrik,
  # where a case says so): in a bin/ beside tamrik as the packages install
  # it; alone, with tamrik on PATH; beside a tamrik that cannot run; and
  # alone with no tamrik anywhere, where the compile's own output and status
  # come through.
  mkdir tools tools_and_tamrik installed alone unusable
  for tool in c++ as; do
    ln -s "$(command -v "$tool")" tools/
    ln -s "$(command -v "$tool")" tools_and_tamrik/
  done
  cp bin/tamrik tools_and_tamrik/
  cp bin/tamrik installed/
  printf 'not a program\n' >unusable/tamrik
  for dir in installed alone unusable; do
    cp "$examples/tamrik-launch" "$dir/"
    chmod +x "$dir/tamrik-launch"
  done
  # LAUNCHER PATH SOURCE STATUS OUTPUT: converted, or the compiler's own.
  while read -r launcher path src wanted output; do
    status=0
    env PATH="$work/$path" "$work/$launcher/tamrik-launch" c++ -Wall -c "$src" -o out.o \
      >out.txt 2>&1 </dev/null || status=$?
    case_name="$launcher/tamrik-launch, PATH=$path, $src"
    [ "$status" -eq "$wanted" ] || fail "$case_name: exited $status, not the compiler's $wanted"
    if [ "$output" = converted ]; then
      expect_converted "$src"
    else
      c++ -Wall -c "$src" -o out.o >own.txt 2>&1 || true
      cmp -s own.txt out.txt || fail "$case_name: not the compiler's own output"
    fi
  done <<'TABLE'
installed tools warn.cpp 0 converted
installed tools broken.cpp 1 converted
alone tools_and_tamrik warn.cpp 0 converted
alone tools_and_tamrik broken.cpp 1 converted
unusable tools_and_tamrik broken.cpp 1 converted
alone tools warn.cpp 0 own
alone tools broken.cpp 1 own
unusable tools broken.cpp 1 own
TABLE
  status=0
  "$work/installed/tamrik-launch" sh -c 'exit 7' >out.txt || status=$?
  [ "$status" -eq 7 ] || fail "the launcher exited $status, not the command's 7"
  # A command that is not found: the shell's 127, through tamrik or alone.
  for dir in installed alone; do
    status=0
    env PATH="$work/tools" "$work/$dir/tamrik-launch" no-such-command >out.txt 2>&1 || status=$?
    [ "$status" -eq 127 ] || fail "$dir/tamrik-launch exited $status for a command not found, not 127"
  done
  ;;
cmake)
  need cmake
  need ninja
  mkdir project
  cp broken.cpp fine.cpp project/
  printf 'cmake_minimum_required(VERSION 3.16)\nproject(p CXX)\nadd_executable(fine fine.cpp)\nadd_executable(broken broken.cpp)\n' >project/CMakeLists.txt
  for generator in Ninja "Unix Makefiles"; do
    build="build-$(echo "$generator" | tr ' ' _)"
    cmake -G "$generator" -S project -B "$build" -DCMAKE_CXX_COMPILER_LAUNCHER="$examples/tamrik-launch" \
      >/dev/null || fail "configure with $generator failed"
    status=0
    cmake --build "$build" >out.txt 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "$generator: the build succeeded although a compile failed"
    expect_converted
    cmake --build "$build" --target fine >out.txt 2>&1 || fail "$generator: a good target did not build"
  done
  ;;
vim)
  need vim
  need make
  # The locations that Vim's quickfix list reads from a log, as
  # file|line|column|message, one a line. FORMAT: a file of Vim commands
  # setting errorformat, or "" for Vim's default one.
  # The Vim command that writes the quickfix list's valid entries so to FILE.
  write_quickfix() {
    printf '%s' "call writefile(map(filter(getqflist(), \"v:val.valid\"), \"bufname(v:val.bufnr).'|'.v:val.lnum.'|'.v:val.col.'|'.v:val.text\"), \"$1\")"
  }
  quickfix() {
    vim -N -u NONE -i NONE -n -es ${1:+-S "$1"} -c "cgetfile $2" -c "$(write_quickfix qf.txt)" \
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
  # A recursive make, whose compiles run in sub/: with make's "Entering
  # directory" lines, which Vim's own entries read, each compiler's entry
  # names a file that exists, as many entries as Vim's default reads from
  # make's own output. make's "*** [Makefile:2: all] Error 1" gives an entry
  # that names no file, either way.
  # FILE: the entries of a quickfix list; each whose file is not make's own
  # line must exist, seen from the top of the build.
  expect_files_found() {
    while IFS='|' read -r file line rest; do
      case $file in
      make*) ;;
      *) [ -f "recursive/$file" ] || [ -f "$file" ] || fail "$2: the entry $file|$line names no file" ;;
      esac
    done <"$1"
  }
  mkdir -p recursive/sub
  printf 'all:\n\t$(MAKE) -C sub\n' >recursive/Makefile
  printf 'a.o: a.cpp inc.h\n\t$(CXX) -c a.cpp -o a.o\n' >recursive/sub/Makefile
  printf 'int f() { return y; }\n' >recursive/sub/inc.h
  printf '#include "inc.h"\nint main() {\n  return x;\n}\n' >recursive/sub/a.cpp
  (cd recursive && { make 2>&1 || true; }) >raw.txt
  (cd recursive && { make 2>&1 || true; } | tamrik) >out.txt
  (cd recursive && quickfix "" ../raw.txt) >default.txt
  (cd recursive && quickfix "$examples/tamrik.vim" ../out.txt) >read.txt
  echo "--- recursive make: Vim's default from make's output, tamrik.vim from tamrik's:"
  cat default.txt read.txt
  expect_files_found read.txt "tamrik.vim on a recursive make"
  [ "$(grep -vc '^make' read.txt)" -ge 2 ] || fail "tamrik.vim read too few of the recursive make's entries"
  [ "$(wc -l <default.txt)" -eq "$(wc -l <read.txt)" ] ||
    fail "tamrik.vim reads $(wc -l <read.txt) entries of the recursive make, Vim's default $(wc -l <default.txt)"
  # The page's :make recipe, its lines as written, with tamrik.vim sourced:
  # :make runs the build through tamrik and fills the quickfix list.
  makeprg=$(grep '^set makeprg=' "$page") || fail "the page shows no makeprg"
  printf 'source %s\n%s\n' "$examples/tamrik.vim" "$makeprg" >recipe.vim
  (cd recursive && vim -N -u NONE -i NONE -n -es -S ../recipe.vim -c 'silent make' -c "$(write_quickfix ../qf.txt)" \
    -c 'qall!' </dev/null) >out.txt 2>&1 || fail "vim's :make with the page's makeprg failed"
  expect_converted a.cpp
  echo "--- :make:" && cat qf.txt
  expect_files_found qf.txt ":make with the page's makeprg"
  cmp -s qf.txt read.txt || fail ":make filled the quickfix list otherwise than tamrik.vim reads the log"
  ;;
cmd)
  # As a Windows user runs them: the lines of a batch file as it is run by
  # cmd, with the stand-ins for mingw32-make.
  windows_setup "$@"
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
  # The build through the launcher, at the prompt or in a batch file: the
  # build's status, every line converted as it comes, and an argument that
  # holds an ampersand passed on as it is.
  printf '%s\n' mingw32-make 2 'X=a&b' >argv.txt
  for wanted in 2 0; do
    run_batch "@tamrik-launch mingw32-make $wanted \"X=a&b\""
    [ "$status" -eq "$wanted" ] || fail "tamrik-launch mingw32-make exited $status, not the build's $wanted"
    sed "2s/.*/$wanted/" argv.txt >wanted_argv.txt
    stand_in_output wanted_argv.txt converted >wanted.txt
    cmp -s wanted.txt out.txt || fail "tamrik-launch mingw32-make: not the build's arguments and converted lines"
    expect_live "tamrik-launch mingw32-make"
  done
  ;;
windows_launcher)
  # tamrik-launch.exe started as Ninja starts a compile step, over a table of
  # command lines, each with the compiler exiting 0 and 2; then eight steps
  # at once, the command's standard input, and exit codes above 255.
  windows_setup "$@"
  mkdir "launcher dir" "launcher alone" "launcher beside no program" "compiler dir"
  mkdir -p "Program Files (x86)/My Compilers/bin"
  cp bin/tamrik.exe bin/tamrik-launch.exe "launcher dir/"
  cp bin/tamrik-launch.exe "launcher alone/"
  cp bin/tamrik-launch.exe "launcher beside no program/"
  printf 'not a program\r\n' >"launcher beside no program/tamrik.exe"
  cp bin/stand_in_compiler.exe "compiler dir/"
  cp bin/stand_in_compiler.exe "Program Files (x86)/My Compilers/bin/cc.exe"
  # The table's places, for fill_case.
  T_L=$(windows_path "$work/launcher dir/tamrik-launch.exe")
  T_LU=$(windows_path "$work/bin/tamrik-launch.exe")
  T_LA=$(windows_path "$work/launcher alone/tamrik-launch.exe")
  T_LB=$(windows_path "$work/launcher beside no program/tamrik-launch.exe")
  T_C=$(windows_path "$work/compiler dir/stand_in_compiler.exe")
  T_CF=$(printf '%s\n' "$T_C" | tr '\\' /)
  T_X86=$(windows_path "$work/Program Files (x86)/My Compilers/bin/cc.exe")
  T_MISSING=$(windows_path "$work/compiler dir/no such cc.exe")
  T_TAB=$(printf '\t')
  export T_L T_LU T_LA T_LB T_C T_CF T_X86 T_MISSING T_TAB
  # The table. Each case: "=== EXPECT TEMP NAME", the step's command line as
  # Ninja hands it to CreateProcess, then each argument that the compiler
  # must see, argv[0] first, a line each. EXPECT: converted (through tamrik);
  # unconverted (the compiler's own output, tamrik.exe unusable); not-started
  # (the launcher's line naming the command, exit code 127). TEMP: - for
  # Wine's own TEMP and TMP, or the one the step runs with. In the lines: @L@
  # the launcher beside tamrik.exe, in a folder with spaces; @LU@ the one in
  # bin\, beside tamrik.exe too, unquoted; @LA@ one alone in its folder; @LB@
  # one beside a tamrik.exe that is no program; @C@ the compiler, in a folder
  # with spaces; @CF@ the same with forward slashes; @X86@ the compiler under
  # Program Files (x86); @MISSING@ a compiler that does not exist; @S@ the
  # status the compiler exits with; @TAB@ a tab; @LONG@ as many a's as make
  # the command line 32,766 characters long, the most that CreateProcess
  # takes (under Wine, one more and it refuses the line).
  cat >table.txt <<'TABLE'
=== converted - spaces in every path
"@L@" "@C@" @S@ "C:\my src\a b.c" -o "C:\my out\a b.o"
@C@
@S@
C:\my src\a b.c
-o
C:\my out\a b.o
=== converted - ampersands
"@L@" "@C@" @S@ "C:\R&D\a.c" a&b.c "-DX=a&&b"
@C@
@S@
C:\R&D\a.c
a&b.c
-DX=a&&b
=== converted - carets
"@L@" "@C@" @S@ a^b.c "C:\x^^y\b.c" -DC=^&
@C@
@S@
a^b.c
C:\x^^y\b.c
-DC=^&
=== converted - percent signs
"@L@" "@C@" @S@ %OS%.c "-DP=%TEMP%" 100%
@C@
@S@
%OS%.c
-DP=%TEMP%
100%
=== converted - exclamation marks
"@L@" "@C@" @S@ !OS!.c "-DY=!x!" !
@C@
@S@
!OS!.c
-DY=!x!
!
=== converted - parentheses, a pipe and angle brackets
"@L@" "@X86@" @S@ "-IC:\Program Files (x86)\inc" (a).c "a|b.c" "<c>.c"
@X86@
@S@
-IC:\Program Files (x86)\inc
(a).c
a|b.c
<c>.c
=== converted - double quotes in arguments
"@L@" "@C@" @S@ "-DNAME=\"a b\"" -DQ=\"q\" "C:\d\\"
@C@
@S@
-DNAME="a b"
-DQ="q"
C:\d\
=== converted - forward and back slashes
"@L@" "@CF@" @S@ src/a.c "C:/my src\b.c" ..\c.c
@CF@
@S@
src/a.c
C:/my src\b.c
..\c.c
=== converted - the launcher unquoted, then a tab and runs of blanks
@LU@@TAB@ "@C@"  @S@@TAB@a.c   b.c
@C@
@S@
a.c
b.c
=== converted - the launcher by its name alone, as CreateProcess finds it
tamrik-launch "@C@" @S@ a.c
@C@
@S@
a.c
=== converted - near 32,767 characters
"@L@" "@C@" @S@ @LONG@
@C@
@S@
@LONG@
=== converted Q:\tmp an unusable TEMP
"@L@" "@C@" @S@ a.c
@C@
@S@
a.c
=== not-started - a command that does not exist
"@L@" "@MISSING@" @S@ a.c
=== unconverted - tamrik.exe missing beside the launcher
"@LA@" "@C@" @S@ a.c
@C@
@S@
a.c
=== unconverted - a tamrik.exe beside the launcher that is no program
"@LB@" "@C@" @S@ a.c
@C@
@S@
a.c
TABLE
  # Writes case N of the table with the compiler's status S filled in: its
  # header to header.txt, its command line to step.txt (no line end), the
  # arguments the compiler must see to argv.txt.
  fill_case() {
    T_S=$2 awk -v wanted="$1" '
      function fill(s, keys, n, i, key, at) {
        n = split("L LU LA LB C CF X86 MISSING S TAB", keys, " ")
        for (i = 1; i <= n; i++) {
          key = "@" keys[i] "@"
          while ((at = index(s, key)) > 0) {
            s = substr(s, 1, at - 1) ENVIRON["T_" keys[i]] substr(s, at + length(key))
          }
        }
        return s
      }
      /^=== / { ++case_number }
      case_number == wanted { lines[line++] = fill($0) }
      END {
        long = "a"
        while (length(long) < 32766) long = long long
        long = substr(long, 1, 32766 - (length(lines[1]) - length("@LONG@")))
        for (i = 0; i < line; i++) {
          while ((at = index(lines[i], "@LONG@")) > 0) {
            lines[i] = substr(lines[i], 1, at - 1) long substr(lines[i], at + 6)
          }
        }
        print lines[0] >"header.txt"
        printf "%s", lines[1] >"step.txt"
        printf "" >"argv.txt"
        for (i = 2; i < line; i++) print lines[i] >"argv.txt"
      }' table.txt
  }
  # The step's exit code, whole, as ninja_like.exe wrote it to FILE (code.txt).
  step_code() { tr -d '\r' <"${1:-code.txt}" | sed -n 's/^exit code //p'; }
  cases=$(grep -c '^=== ' table.txt)
  number=1
  while [ "$number" -le "$cases" ]; do
    for wanted in 0 2; do
      fill_case "$number" "$wanted"
      read -r _ expect temp name <header.txt
      name="$name (status $wanted)"
      if [ "$temp" != - ]; then
        run_batch "@set TEMP=$temp" '@set TMP=%TEMP%' '@echo %TEMP% %TMP%>temp.txt' '@bin\ninja_like.exe step.txt 2>code.txt'
        [ "$(tr -d '\r' <temp.txt)" = "$temp $temp" ] || fail "$name: the step did not run with TEMP=$temp"
      else
        run_batch '@bin\ninja_like.exe step.txt 2>code.txt'
      fi
      code=$(step_code)
      case $expect in
      not-started)
        [ "$code" = 127 ] || fail "$name: exit code $code, not the launcher's 127"
        case $(cat out.txt) in
        "tamrik-launch: cannot start \"$T_MISSING\": "*) ;;
        *) fail "$name: no line naming the command" ;;
        esac
        [ "$(wc -l <out.txt)" -eq 1 ] || fail "$name: more than the launcher's one line"
        ;;
      *)
        [ "$code" = "$wanted" ] || fail "$name: exit code $code, not the compiler's $wanted"
        stand_in_output argv.txt "$expect" >wanted.txt
        cmp -s wanted.txt out.txt || fail "$name: not the compiler's arguments and its $expect lines"
        expect_live "$name"
        ;;
      esac
      echo "ok: $name"
    done
    number=$((number + 1))
  done
  # The exit code whole: above 255, and an NTSTATUS (an access violation).
  for wanted in 300 0xC0000005; do
    fill_case 1 "$wanted"
    run_batch '@bin\ninja_like.exe step.txt 2>code.txt'
    [ "$(step_code)" = "$((wanted))" ] || fail "exit code $(step_code), not the compiler's $((wanted))"
    echo "ok: the exit code $wanted"
  done
  # The command reads the launcher's standard input.
  printf 'typed in\n' | STAND_IN_STDIN=1 "$wine" "launcher dir/tamrik-launch.exe" "$T_C" 0 >out.txt 2>&1 ||
    fail "the launcher failed with its standard input from a pipe"
  grep -q "^typed in" out.txt || fail "the command did not read the launcher's standard input"
  expect_converted
  echo "ok: standard input"
  # Eight steps at once, each compiler exiting with a status of its own and
  # pausing after its first line until all eight have written it: each step
  # gives its own status and its own converted lines.
  rm -f go
  pids=""
  for wanted in 0 1 2 3 4 5 6 7; do
    fill_case 1 "$wanted"
    mv step.txt "step$wanted.txt"
    mv argv.txt "argv$wanted.txt"
    : >"out$wanted.txt"
    STAND_IN_PAUSE=$(windows_path "$work/go") "$wine" bin/ninja_like.exe "step$wanted.txt" \
      </dev/null >"out$wanted.txt" 2>"code$wanted.txt" &
    pids="$pids $!"
  done
  polls=0
  until [ "$(cat out[0-7].txt | grep -c "In function")" -eq 8 ] || [ "$polls" -ge 2400 ]; do
    polls=$((polls + 1))
    sleep 0.05
  done
  together=$(cat out[0-7].txt | grep -c "In function" || true)
  touch go
  for pid in $pids; do wait_for_end "$pid" || true; done
  [ "$together" -eq 8 ] || fail "only $together of eight steps ran at once"
  for wanted in 0 1 2 3 4 5 6 7; do
    [ "$(step_code "code$wanted.txt")" = "$wanted" ] ||
      fail "a step of eight at once exited $(step_code "code$wanted.txt"), not its compiler's $wanted"
    stand_in_output "argv$wanted.txt" converted >wanted.txt
    cmp -s wanted.txt "out$wanted.txt" || fail "a step of eight at once: not its own converted lines"
  done
  echo "ok: eight at once"
  ;;
*)
  fail "no recipe $recipe"
  ;;
esac
echo "the $recipe recipe works"
