// Starts a product's uninstaller as Windows itself does, from Settings, Apps
// or `winget uninstall`: it finds the product's entry by its DisplayName
// under HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall
// (in both registry views), and runs the command line that the installer
// registered there, exactly as it stands: QuietUninstallString, or else
// UninstallString, then any more words given.  A Windows Installer product
// (WindowsInstaller = 1) is removed by its product code, the entry's name,
// as Windows does: msiexec.exe /x {code}, then the more words.
//
//   run_uninstaller NAME [MORE...]
//
// It waits for every process the uninstaller starts, as a person waits for
// the uninstall to finish: an NSIS uninstaller and an Inno Setup one run
// the removal from a copy of themselves, and return before that copy has.
// So the uninstaller runs in a job, and this waits until the job is empty.
//
// Prints "command line <line>", then "exit code 0x<code>" (the
// uninstaller's own, in full).  Exits 0 when it could run it and every
// process ended, 1 when they did not within the time limit (they are
// ended), 2 when there was not one entry of that name to run.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t Uninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const DWORD LimitMs = 120000;

int fail(const std::string &what) {
  std::fprintf(stderr, "run_uninstaller: %s\n", what.c_str());
  return 2;
}

std::wstring string_value(HKEY key, const wchar_t *name) {
  wchar_t value[4096];
  DWORD size = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return {};
  return value;
}

// The command line that removes the product of each entry named NAME.
std::vector<std::wstring> uninstall_lines(const std::wstring &name) {
  // 64-bit Windows keeps the entries of 32-bit installers apart; 32-bit
  // Windows has the one view.
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  std::vector<REGSAM> views = {0};
  if (wow64)
    views = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
  std::vector<std::wstring> lines;
  for (const REGSAM view : views) {
    HKEY entries;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Uninstall, 0, KEY_READ | view, &entries) != ERROR_SUCCESS)
      continue;
    wchar_t key[256];
    for (DWORD i = 0, size = 256; RegEnumKeyExW(entries, i, key, &size, nullptr, nullptr, nullptr, nullptr) ==
                                  ERROR_SUCCESS;
         ++i, size = 256) {
      HKEY entry;
      if (RegOpenKeyExW(entries, key, 0, KEY_QUERY_VALUE | view, &entry) != ERROR_SUCCESS)
        continue;
      if (string_value(entry, L"DisplayName") == name) {
        DWORD windows_installer = 0, size_of = sizeof windows_installer;
        RegGetValueW(entry, nullptr, L"WindowsInstaller", RRF_RT_REG_DWORD, nullptr, &windows_installer, &size_of);
        std::wstring line = string_value(entry, L"QuietUninstallString");
        if (windows_installer == 1)
          line = L"msiexec.exe /x " + std::wstring(key);
        else if (line.empty())
          line = string_value(entry, L"UninstallString");
        lines.push_back(line);
      }
      RegCloseKey(entry);
    }
    RegCloseKey(entries);
  }
  return lines;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc < 2)
    return fail("usage: run_uninstaller NAME [MORE...]");
  const auto lines = uninstall_lines(argv[1]);
  if (lines.size() != 1)
    return fail(std::to_string(lines.size()) + " uninstall entries are named as asked, not one");
  std::wstring line = lines[0];
  if (line.empty())
    return fail("the entry has no QuietUninstallString or UninstallString");
  for (int i = 2; i < argc; ++i)
    line += std::wstring(L" ") + argv[i];
  std::printf("command line %ls\n", line.c_str());
  std::fflush(stdout);

  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Started suspended, so that nothing it starts escapes the job.
  if (!job || !CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                              &startup, &process))
    return fail("cannot start it: error " + std::to_string(GetLastError()));
  if (!AssignProcessToJobObject(job, process.hProcess)) {
    TerminateProcess(process.hProcess, 1);
    return fail("cannot put it into a job: error " + std::to_string(GetLastError()));
  }
  ResumeThread(process.hThread);

  const DWORD deadline = GetTickCount() + LimitMs;
  WaitForSingleObject(process.hProcess, LimitMs);
  bool ended = false;
  while (!ended && static_cast<LONG>(deadline - GetTickCount()) > 0) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    ended = QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                      nullptr) &&
            accounting.ActiveProcesses == 0;
    if (!ended)
      Sleep(50);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("exit code 0x%08lx\n", code);
  if (!ended) {
    TerminateJobObject(job, 1);
    std::printf("still running after %lu s, and ended\n", LimitMs / 1000);
    return 1;
  }
  return 0;
}
