// Stands in for vdtunreg.exe inside an installer package, and records how the
// installer started it, for the tests to read: which program this is, its
// exact command line, how its window was asked to show, and which files were
// still beside it once it had run for a while.  An uninstaller that waits for
// it removes those files only after it has finished.
//
// The record goes to the kit's record file (kit/names.cmake:
// C:\vdtunreg-record.txt), one line a fact, appended to, so
// that a C:\Program.exe started in its place (this program too, planted
// there) shows as a record of its own.
#include "kit_names.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using kit_names::RecordFile;
// Long enough for an uninstaller that did not wait to have gone on and
// removed the files beside it.
const DWORD RunMs = 1500;

std::string utf8(const std::wstring &text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  return out;
}

void record(const std::string &line) {
  if (FILE *file = _wfopen(RecordFile, L"ab")) {
    std::fprintf(file, "%s\r\n", line.c_str());
    std::fclose(file);
  }
}

}  // namespace

int wmain() {
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  char shown[64];
  std::snprintf(shown, sizeof shown, "startup flags 0x%lx show %u", startup.dwFlags,
                static_cast<unsigned>(startup.wShowWindow));

  record("started " + utf8(module));
  record("command line " + utf8(GetCommandLineW()));
  record(shown);

  Sleep(RunMs);

  std::wstring folder = module;
  folder.erase(folder.find_last_of(L'\\') + 1);
  const std::wstring self = std::wstring(module).substr(folder.size());
  std::vector<std::string> beside;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && lstrcmpiW(name.c_str(), self.c_str()) != 0)
        beside.push_back(utf8(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  std::sort(beside.begin(), beside.end());
  std::string line = "finished, beside it:";
  for (const auto &name : beside)
    line += " " + name;
  record(line);
  return 0;
}
