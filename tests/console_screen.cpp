// The console test's eyes: what a console window shows, kept in a file.
//
//   console_screen.exe SCREEN UNTIL
//
// Started in the background in the console under test (`start /b`), it reads
// the console's screen buffer and, each time what it shows changes, puts it in
// the file SCREEN whole (written beside it, then moved over it): the cursor's
// row and column on the first line, then each row up to the cursor's, its
// trailing blanks cut. A character outside ASCII is written as `?`. It ends
// once the file UNTIL exists, so that the console closes when its run is over.
#ifndef _WIN32
#error "a Windows console program"
#endif

#include <windows.h>

#include <string>
#include <vector>

namespace {

// How often the screen is looked at: often enough that a key's echo is seen
// at once, seldom enough to cost next to nothing.
constexpr DWORD look_every_ms = 10;

// What the screen shows, in the form SCREEN holds; empty where it cannot be
// read.
std::string screen_text(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) {
    return "";
  }
  const COORD cursor = info.dwCursorPosition;
  std::string text = std::to_string(cursor.Y) + " " + std::to_string(cursor.X) + "\n";
  std::vector<wchar_t> row(static_cast<std::size_t>(info.dwSize.X));
  for (SHORT y = 0; y <= cursor.Y; ++y) {
    DWORD got = 0;
    if (!ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()),
                                     COORD{0, y}, &got)) {
      return "";
    }
    std::string shown;
    for (DWORD x = 0; x < got; ++x) {
      shown += row[x] < 0x80 ? static_cast<char>(row[x]) : '?';
    }
    shown.erase(shown.find_last_not_of(' ') + 1);
    text += shown + "\n";
  }
  return text;
}

// Puts `text` in the file `path` whole: a reader sees the old text or the new.
bool put_whole(const std::wstring& path, const std::string& text) {
  const std::wstring beside = path + L".new";
  const HANDLE file = CreateFileW(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const bool whole =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  CloseHandle(file);
  return whole && MoveFileExW(beside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    return 2;
  }
  const std::wstring screen_file = argv[1], until = argv[2];
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) {
    return 1;
  }
  std::string shown;
  while (!exists(until)) {
    const std::string now = screen_text(screen);
    if (!now.empty() && now != shown && put_whole(screen_file, now)) {
      shown = now;
    }
    Sleep(look_every_ms);
  }
  CloseHandle(screen);
  return 0;
}
