// Runs one command line as Ninja runs a build step on Windows, for the
// compiler launcher's test under Wine:
//
//   ninja_like.exe COMMAND LINE
//
// CreateProcess on the command line as it stands behind this program's name, standard input from
// NUL, standard output and standard error both into one pipe; the output is read to its end and
// written to standard output as it is (in binary mode), and the step's exit code is this program's.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace {

// The step's output, read to its end, then its exit code; -1 where the
// step could not be started.
int run_step(std::string command_line) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
    return -1;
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
    return -1;
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    std::fwrite(buffer, 1, got, stdout);
  }
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(code);
}

// This program's command line behind its own name, as Windows hands it over
// (the name in double quotes or up to the first space).
std::string rest_of_command_line() {
  const std::string line = GetCommandLineA();
  std::size_t at = 0;
  if (!line.empty() && line[0] == '"') {
    at = line.find('"', 1);
    at = at == std::string::npos ? line.size() : at + 1;
  } else {
    at = std::min(line.find(' '), line.size());
  }
  at = std::min(line.find_first_not_of(' ', at), line.size());
  return line.substr(at);
}

} // namespace

int main() {
  const std::string step = rest_of_command_line();
  if (step.empty()) {
    std::fputs("usage: ninja_like.exe COMMAND LINE\n", stderr);
    return -1;
  }
  _setmode(_fileno(stdout), _O_BINARY);
  const int code = run_step(step);
  std::fflush(stdout);
  return code;
}
