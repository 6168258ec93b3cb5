// A stand-in for a compiler on Windows, for the usage recipes under Wine:
//
//   stand_in_compiler.exe STATUS [ARG...]
//
// writes each of its arguments as the C runtime hands them over, argv[0]
// included, to standard output, a line `argv[N]=VALUE` each; then, with
// STAND_IN_STDIN set in the environment, what its standard input holds, to
// its end; then gcc's diagnostics for a broken source to standard error, a
// line at a time; and exits with STATUS, a number as strtoul reads it (0x...
// too), handed on whole, above 255 or an NTSTATUS such as 0xC0000005 as well.
// Before its first diagnostic it notes in stand_in_stderr.txt what its
// standard error is (pipe, disk or console, as GetFileType says). With
// STAND_IN_PAUSE set in the environment, it waits after each diagnostic but
// the last until the file named by STAND_IN_PAUSE exists, so that a test can
// see whether that line arrives while the compiler still runs.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

const char* const diagnostics[] = {
    "broken.cpp: In function 'int main()':\n",
    "broken.cpp:3:10: error: 'x' was not declared in this scope\n",
    "broken.cpp:4:1: warning: no return statement in function returning non-void\n",
};

const char* handle_type(HANDLE handle) {
  switch (GetFileType(handle)) {
  case FILE_TYPE_PIPE:
    return "pipe";
  case FILE_TYPE_DISK:
    return "disk";
  case FILE_TYPE_CHAR:
    return "console";
  default:
    return "unknown";
  }
}

void note_stderr() {
  std::FILE* note = std::fopen("stand_in_stderr.txt", "wb");
  if (note != nullptr) {
    std::fprintf(note, "%s\n", handle_type(GetStdHandle(STD_ERROR_HANDLE)));
    std::fclose(note);
  }
}

void wait_for(const char* file) {
  while (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void print_arguments(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    std::printf("argv[%d]=%s\n", i, argv[i]);
  }
  std::fflush(stdout);
}

void copy_standard_input() {
  int c = 0;
  while ((c = std::getchar()) != EOF) {
    std::putchar(c);
  }
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  const unsigned long status = argc > 1 ? std::strtoul(argv[1], nullptr, 0) : 0;
  const char* const pause = std::getenv("STAND_IN_PAUSE");
  print_arguments(argc, argv);
  if (std::getenv("STAND_IN_STDIN") != nullptr) {
    copy_standard_input();
  }
  note_stderr();
  const std::size_t count = sizeof diagnostics / sizeof diagnostics[0];
  for (std::size_t i = 0; i < count; ++i) {
    std::fputs(diagnostics[i], stderr);
    std::fflush(stderr);
    if (pause != nullptr && i + 1 < count) {
      wait_for(pause);
    }
  }
  ExitProcess(static_cast<UINT>(status));
}
