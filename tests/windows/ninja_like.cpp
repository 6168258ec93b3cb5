// Runs one build step as Ninja runs it on Windows, for the compiler
// launcher's tests under Wine:
//
//   ninja_like.exe STEP_FILE
//
// The step's command line is STEP_FILE's bytes as they stand, as Ninja reads
// a command from build.ninja (no line end behind it). CreateProcess on that
// line, standard input from NUL, standard output and standard error both
// into one pipe; the output is written to standard output as it is read (in
// binary mode, each read flushed), then `exit code N` on standard error, N
// the step's exit code whole, which Wine's own exit status cuts to its low 8
// bits; this program exits with it too.
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <io.h>
#include <iterator>
#include <string>

namespace {

// The step's output, read to its end, then its exit code; -1 where the
// step could not be started.
DWORD run_step(std::string command_line) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
    return static_cast<DWORD>(-1);
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(write_end);
  CloseHandle(nul);
  if (!started) {
    CloseHandle(read_end);
    return static_cast<DWORD>(-1);
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    std::fwrite(buffer, 1, got, stdout);
    std::fflush(stdout);
  }
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return code;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: ninja_like.exe STEP_FILE\n", stderr);
    return -1;
  }
  std::ifstream step_file(argv[1], std::ios::binary);
  const std::string step{std::istreambuf_iterator<char>(step_file),
                         std::istreambuf_iterator<char>()};
  if (step.empty()) {
    std::fprintf(stderr, "ninja_like.exe: no command line in %s\n", argv[1]);
    return -1;
  }
  _setmode(_fileno(stdout), _O_BINARY);
  const DWORD code = run_step(step);
  std::fprintf(stderr, "exit code %lu\n", code);
  ExitProcess(code);
}
