// tamrik-launch.exe COMMAND [ARG...]: runs one command, such as a compile that
// CMake hands its compiler launcher, with its standard output and standard
// error through the tamrik.exe beside this program, and exits with the
// command's exit code (tamrik's own is always 0).
//
// The command line behind this program's own name goes to CreateProcess as it
// came, with no cmd.exe between: `&`, `^`, `%`, `!` and quotes reach the
// command as they are, and CreateProcess finds the command from the line's
// first token. Both of the command's output streams go into one pipe, which
// tamrik.exe reads as its standard input; tamrik.exe writes to this program's
// standard output, and the command reads this program's standard input. Each
// child inherits its own three handles and no other. This program writes
// nothing of its own but where the command cannot be started: a line on
// standard error, and the exit code not_started. Where tamrik.exe cannot be
// started, the command runs on this program's own streams, its output
// unconverted and its exit code kept.
#ifndef _WIN32
#error "a Windows console program"
#endif

#include "command_line.hpp"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The exit code where the command cannot be started (or none is given), as a
// POSIX shell's for a command that it cannot find.
constexpr DWORD not_started = 127;

struct standard_streams {
  HANDLE input;
  HANDLE output;
  HANDLE error;
};

standard_streams own_streams() {
  return {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
          GetStdHandle(STD_ERROR_HANDLE)};
}

// The handles of `streams` that a child can inherit, each once and each made
// inheritable, for the list of the only handles it inherits. A missing stream
// is left out, as is one that takes no flag (a console's pseudo-handle before
// Windows 8, which the console passes on by itself).
std::vector<HANDLE> inheritable(const standard_streams& streams) {
  std::vector<HANDLE> handles;
  for (HANDLE handle : {streams.input, streams.output, streams.error}) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        std::find(handles.begin(), handles.end(), handle) != handles.end() ||
        !SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      continue;
    }
    handles.push_back(handle);
  }
  return handles;
}

// Starts `command_line` with `streams` as its standard streams, the child
// inheriting those handles and no other (PROC_THREAD_ATTRIBUTE_HANDLE_LIST).
// `application` is the executable, or nullptr for CreateProcess to find it
// from the line's first token. Gives the process, or nullptr with
// GetLastError saying why.
HANDLE start(const wchar_t* application, std::wstring command_line,
             const standard_streams& streams) {
  std::vector<HANDLE> handles = inheritable(streams);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* const attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    return nullptr;
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = streams.input;
  startup.StartupInfo.hStdOutput = streams.output;
  startup.StartupInfo.hStdError = streams.error;
  // An empty list is refused; with no handle to inherit, the child inherits none.
  const bool inherits = !handles.empty();
  PROCESS_INFORMATION process{};
  BOOL started = FALSE;
  if (!inherits ||
      UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    startup.lpAttributeList = inherits ? attributes : nullptr;
    started = CreateProcessW(application, command_line.data(), nullptr, nullptr, inherits,
                             EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                             &process);
  }
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!started) {
    SetLastError(error);
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Writes one line on standard error, in the ANSI code page, as the
// compiler's own messages come.
void say(const std::wstring& text) {
  const std::wstring line = L"tamrik-launch: " + text + L"\r\n";
  const int length = static_cast<int>(line.size());
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, line.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
  WideCharToMultiByte(CP_ACP, 0, line.data(), length, narrow.data(), bytes, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), narrow.data(), static_cast<DWORD>(narrow.size()),
            &written, nullptr);
}

// The system's words for `error`, without their line end.
std::wstring reason(DWORD error) {
  wchar_t text[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text / sizeof text[0], nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n')) {
    --length;
  }
  return std::wstring(text, length) + L" (error " + std::to_wstring(error) + L")";
}

// The command started on `streams`, or nullptr where it cannot be, which
// standard error is told, naming it.
HANDLE start_command(std::wstring_view command, const standard_streams& streams) {
  HANDLE process = start(nullptr, std::wstring(command), streams);
  if (process == nullptr) {
    const DWORD error = GetLastError();
    say(L"cannot start " + std::wstring(tamrik_launch::split_program_name(command).program) +
        L": " + reason(error));
  }
  return process;
}

// The path of the tamrik.exe in this program's own folder; empty where this
// program's path cannot be had.
std::wstring tamrik_beside() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return L"";
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + L"tamrik.exe";
}

// The tamrik.exe beside this program, reading `input` and writing to this
// program's standard output; nullptr where it cannot be started.
HANDLE start_tamrik(HANDLE input, const standard_streams& own) {
  const std::wstring path = tamrik_beside();
  if (path.empty()) {
    return nullptr;
  }
  return start(path.c_str(), L"\"" + path + L"\"", {input, own.output, own.error});
}

// The exit code of `process` once it has ended, as it is (above 255, or an
// NTSTATUS such as 0xC0000005).
DWORD exit_code_of(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  // Non-zero, should the call fail: never a failed command taken for a good one.
  DWORD code = not_started;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

} // namespace

int main() {
  const std::wstring_view command = tamrik_launch::split_program_name(GetCommandLineW()).rest;
  if (command.empty()) {
    say(L"no command given; usage: tamrik-launch COMMAND [ARG...]");
    return static_cast<int>(not_started);
  }
  const standard_streams own = own_streams();
  // Each end is made inheritable only for the child that takes it (tamrik the
  // read end, started first; the command the write end) and closed here once
  // that child has started, so that the command holds the only write end:
  // tamrik sees its input end when the command's output ends.
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  HANDLE tamrik = nullptr;
  if (CreatePipe(&read_end, &write_end, nullptr, 0)) {
    tamrik = start_tamrik(read_end, own);
    CloseHandle(read_end);
  }
  HANDLE process = tamrik != nullptr ? start_command(command, {own.input, write_end, write_end})
                                     : start_command(command, own);
  if (write_end != nullptr) {
    CloseHandle(write_end);
  }
  const DWORD code = process != nullptr ? exit_code_of(process) : not_started;
  if (tamrik != nullptr) {
    WaitForSingleObject(tamrik, INFINITE);
    CloseHandle(tamrik);
  }
  return static_cast<int>(code);
}
