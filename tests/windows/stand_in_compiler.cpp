// A stand-in for a compiler on Windows, for the usage recipes under Wine:
//
//   stand_in_compiler.exe STATUS
//
// writes gcc's diagnostics for a broken source to standard error, a line at
// a time, and exits with STATUS. Before its first line it notes in
// stand_in_stderr.txt what its standard error is (pipe, disk or console, as
// GetFileType says). With STAND_IN_PAUSE set in the environment, it waits
// after each line but the last until the file named by STAND_IN_PAUSE
// exists, so that a test can see whether that line arrives while the
// compiler still runs.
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

} // namespace

int main(int argc, char** argv) {
  const int status = argc > 1 ? std::atoi(argv[1]) : 0;
  const char* const pause = std::getenv("STAND_IN_PAUSE");
  note_stderr();
  const std::size_t count = sizeof diagnostics / sizeof diagnostics[0];
  for (std::size_t i = 0; i < count; ++i) {
    std::fputs(diagnostics[i], stderr);
    std::fflush(stderr);
    if (pause != nullptr && i + 1 < count) {
      wait_for(pause);
    }
  }
  return status;
}
