// What the kit asks of Windows Installer itself: the products of its
// packages and the context each is registered in, whether the service is
// busy with another installation, and msiexec runs, each with /norestart
// and a verbose log of its own case; and what an ended msiexec leaves
// running in the service.
#include "installer.h"

#include <msi.h>
#include <msiquery.h>
#include <tlhelp32.h>

#include <algorithm>

namespace installer {

using namespace conformance;

namespace {

// How long the kit waits for an installation that is not its own, or that
// it ended, to let go of Windows Installer.
const DWORD BusyLimitMs = 300000;
const DWORD PollMs = 1000;

std::wstring logs;  // the folder of the logs, with its final backslash

// A property of a Windows Installer package, from its Property table.
std::wstring property_of(const std::wstring &package, const std::string &name) {
  const auto rows = Database(package).rows("SELECT `Value` FROM `Property` WHERE `Property` = '" + name + "'");
  return rows.empty() ? L"" : wide(rows[0][0]);
}

// Whether Windows Installer's service runs an installation: it accepts
// no control but SERVICE_ACCEPT_SHUTDOWN while it does (the documented
// test, for Windows Installer 3.0 and later).  A service that cannot be
// asked is taken as free; an msiexec that finds it busy says so with 1618.
bool service_busy() {
  bool busy = false;
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  const SC_HANDLE service = manager ? OpenServiceW(manager, L"msiserver", SERVICE_QUERY_STATUS) : nullptr;
  SERVICE_STATUS_PROCESS status;
  DWORD size;
  if (service && QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE *>(&status), sizeof status,
                                      &size))
    busy = status.dwCurrentState == SERVICE_RUNNING && status.dwControlsAccepted == SERVICE_ACCEPT_SHUTDOWN;
  if (service)
    CloseServiceHandle(service);
  if (manager)
    CloseServiceHandle(manager);
  return busy;
}

// Whether another installation holds Windows Installer.  Only its
// service's state is asked: the _MSIExecute mutex that an execute sequence
// holds cannot be tested without a wait that takes it while it is free,
// and Windows Installer answers any installation that starts while it is
// taken with 1618, so the test could fail someone else's installation.
// An msiexec that meets one anyway exits 1618, and is started again.
bool installer_busy() { return service_busy(); }

// Whether a program lies in a folder that the cases install to, or is the
// one planted at C:\Program.exe.
bool in_install_folders(const std::wstring &image) {
  for (const auto &folder : {install_folder(Half::machine), install_folder(Half::user), CustomFolder}) {
    const std::wstring under = folder + L"\\";
    const int length = static_cast<int>(under.size());
    if (image.size() > under.size() &&
        CompareStringOrdinal(image.c_str(), length, under.c_str(), length, TRUE) == CSTR_EQUAL)
      return true;
  }
  return CompareStringOrdinal(image.c_str(), -1, PlantedProgram.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// SeDebugPrivilege, enabled for as long as it lives on this thread alone,
// in a copy of the program's token that it impersonates: what Windows
// Installer's service runs, runs as LocalSystem, and an administrator may
// end such a process only with it.  The program's own token, which every
// program it starts inherits, stays as it is.
class DebugPrivilege {
 public:
  DebugPrivilege() {
    if (!ImpersonateSelf(SecurityImpersonation))
      return;
    impersonating_ = true;
    HANDLE token;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES, FALSE, &token))
      return;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // Success with ERROR_NOT_ALL_ASSIGNED: the account has not the right
    // (the policy "Debug programs" may withhold it from administrators).
    SetLastError(ERROR_SUCCESS);
    enabled_ = LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &privileges.Privileges[0].Luid) &&
               AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
               GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
  }
  ~DebugPrivilege() {
    if (impersonating_)
      RevertToSelf();
  }
  DebugPrivilege(const DebugPrivilege &) = delete;
  DebugPrivilege &operator=(const DebugPrivilege &) = delete;
  bool enabled() const { return enabled_; }

 private:
  bool impersonating_ = false;
  bool enabled_ = false;
};

std::string seconds(DWORD ms) { return std::to_string((ms + 500) / 1000) + " s"; }

// Text from a Windows program's log: UTF-16 where it starts with a byte
// order mark, as Windows Installer writes its logs, and else as it is.
std::string text_of_log(const std::string &bytes) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xff || static_cast<unsigned char>(bytes[1]) != 0xfe)
    return bytes;
  std::wstring text((bytes.size() - 2) / 2, L'\0');
  std::copy_n(bytes.data() + 2, text.size() * 2, reinterpret_cast<char *>(text.data()));
  return narrow(text);
}

}  // namespace

// Ends every process whose program lies in the folders that the cases
// install to: what an installation whose msiexec was ended still runs
// outside the case's job.  Windows Installer's service starts a deferred
// action's program (vdtunreg.exe, or the kit's recorder or its program
// that exits 1 in its place) itself or from a custom action server of its
// own (msiexec.exe /V), as LocalSystem; the service waits for it, and
// every later installation for the service.  Pass after pass, as one may
// start another; each is named in a note.
void end_what_runs_from_install_folders(const std::string &what) {
  const DebugPrivilege debug;
  if (!debug.enabled())
    note("SeDebugPrivilege could not be enabled: what Windows Installer's service runs, as LocalSystem, cannot "
         "be ended after " + what);
  for (int pass = 0; pass < 10; ++pass) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
      note("cannot list the processes to end what " + what + " left running (CreateToolhelp32Snapshot): error " +
           std::to_string(GetLastError()));
      return;
    }
    bool found = false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      const HANDLE process =
          OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                      FALSE, entry.th32ProcessID);
      if (!process)
        continue;
      const std::wstring image = image_of(process);
      if (!image.empty() && in_install_folders(image)) {
        found = true;
        end_process(process);
        const bool ended = WaitForSingleObject(process, 5 * PollMs) == WAIT_OBJECT_0;
        note((ended ? "ended " : "could not end ") + narrow(image) + " (process " +
             std::to_string(entry.th32ProcessID) + "), which was still running after " + what + " was ended");
      }
      CloseHandle(process);
    }
    CloseHandle(snapshot);
    if (!found)
      return;
  }
}

Database::Database(const std::wstring &path)
    : error(MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_READONLY, &handle)) {}

Database::~Database() {
  if (handle)
    MsiCloseHandle(handle);
}

std::vector<std::vector<std::string>> Database::rows(const std::string &query) const {
  std::vector<std::vector<std::string>> found;
  MSIHANDLE view = 0, record = 0;
  if (MsiDatabaseOpenViewW(handle, wide(query).c_str(), &view) != ERROR_SUCCESS)
    return found;
  if (MsiViewExecute(view, 0) == ERROR_SUCCESS) {
    while (MsiViewFetch(view, &record) == ERROR_SUCCESS) {
      std::vector<std::string> row;
      for (UINT field = 1, count = MsiRecordGetFieldCount(record); field <= count; ++field) {
        wchar_t value[1024];
        DWORD size = 1024;
        row.push_back(MsiRecordGetStringW(record, field, value, &size) == ERROR_SUCCESS ? narrow(value) : "?");
      }
      found.push_back(row);
      MsiCloseHandle(record);
    }
  }
  MsiCloseHandle(view);
  return found;
}

void keep_logs_in(const std::wstring &folder) {
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
  if (!length || length >= MAX_PATH)
    cannot_run("no folder " + narrow(folder) + " for the logs");
  logs = std::wstring(full);
  if (logs.back() != L'\\')
    logs += L'\\';
}

std::wstring log_of_case(const std::string &name) {
  return logs + (name.empty() ? L"clean-up" : wide(name)) + L".log";
}

std::string log_tail(const std::string &name, std::size_t count) {
  const std::wstring log = log_of_case(name);
  if (!exists(log))
    return "";
  const auto lines = lines_of(text_of_log(read_text(log)));
  std::string tail = "the last lines of its Windows Installer log, " + narrow(log) + ":";
  for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
    tail += "\n      | " + lines[i];
  return tail;
}

bool wait_until_installer_free(const std::string &before) {
  const DWORD start = GetTickCount();
  if (!installer_busy())
    return true;
  while (installer_busy()) {
    if (GetTickCount() - start >= BusyLimitMs || WaitForSingleObject(stop_waiting(), PollMs) == WAIT_OBJECT_0) {
      note("Windows Installer was still busy with another installation after " + seconds(GetTickCount() - start) +
           ", before " + before);
      return false;
    }
  }
  note("Windows Installer was busy with another installation: waited " + seconds(GetTickCount() - start) +
       " before " + before);
  return true;
}

Run msiexec(const Place &where, const std::wstring &arguments, Differences &differences, const std::string &what, bool traced) {
  const std::wstring log = log_of_case(current_case());
  // Windows Installer's own switches first, where a trace of the start
  // shows them whole.
  const std::wstring line = L"msiexec.exe /norestart /L*v+ " + quoted(log) + L" " + arguments;
  // Made by the first run that writes a log.
  if (!CreateDirectoryW(logs.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    differ(differences, where, "cannot make the folder of the logs, " + narrow(logs) + ": error " +
                          std::to_string(GetLastError()) + " (--logs names another)");
  const DWORD start = GetTickCount();
  for (;;) {
    wait_until_installer_free(what);
    Run run = run_to_the_end(line, InstallLimitMs, traced, system_program(L"msiexec.exe"));
    if (!run.failure.empty()) {
      differ(differences, where, what + ": " + narrow(line) + ": " + run.failure);
      // The client is ended with its job; the service may go on with the
      // installation, waiting for what it started, and the next case must
      // not meet it.
      end_what_runs_from_install_folders(what);
      if (!wait_until_installer_free("the next step"))
        differ(differences, where, "Windows Installer was still busy " + seconds(BusyLimitMs) + " after " + what +
                              " was ended");
      return run;
    }
    if (run.exit_code == ERROR_INSTALL_ALREADY_RUNNING && GetTickCount() - start < BusyLimitMs &&
        WaitForSingleObject(stop_waiting(), 0) != WAIT_OBJECT_0) {
      note(what + " exited 1618, another installation in progress: tried again");
      WaitForSingleObject(stop_waiting(), 5 * PollMs);
      continue;
    }
    if (run.exit_code == ERROR_SUCCESS_REBOOT_REQUIRED) {
      note(what + " exited 3010: done, and Windows Installer asks for a restart, which /norestart put off");
      run.exit_code = ERROR_SUCCESS;
    }
    return run;
  }
}

std::wstring product_code(const std::wstring &package) { return property_of(package, "ProductCode"); }

const char *name_of(MSIINSTALLCONTEXT context) {
  switch (context) {
    case MSIINSTALLCONTEXT_MACHINE: return "for all users (MSIINSTALLCONTEXT_MACHINE)";
    case MSIINSTALLCONTEXT_USERUNMANAGED: return "for the current user (MSIINSTALLCONTEXT_USERUNMANAGED)";
    case MSIINSTALLCONTEXT_USERMANAGED: return "for the current user, managed (MSIINSTALLCONTEXT_USERMANAGED)";
    default: return "in no context";
  }
}

std::vector<MSIINSTALLCONTEXT> contexts_of(const std::wstring &code) {
  std::vector<MSIINSTALLCONTEXT> found;
  for (const MSIINSTALLCONTEXT context :
       {MSIINSTALLCONTEXT_MACHINE, MSIINSTALLCONTEXT_USERUNMANAGED, MSIINSTALLCONTEXT_USERMANAGED}) {
    // The current user's, where the context is a user's (a null SID); the
    // machine's takes none.
    wchar_t state[8];
    DWORD size = 8;
    if (MsiGetProductInfoExW(code.c_str(), nullptr, context, INSTALLPROPERTY_PRODUCTSTATE, state, &size) ==
        ERROR_SUCCESS)
      found.push_back(context);
  }
  return found;
}

std::vector<Registered> registered_products() {
  std::vector<Registered> found;
  const auto add = [&found](const std::wstring &code, const std::wstring &package) {
    for (const auto &product : found)
      if (lstrcmpiW(product.code.c_str(), code.c_str()) == 0)
        return;
    for (const MSIINSTALLCONTEXT context : contexts_of(code))
      found.push_back({code, context, package});
  };
  for (const auto &name : msi_packages()) {
    const std::wstring &package = kit_file(name);
    if (const std::wstring code = product_code(package); !code.empty())
      add(code, name);
    // And any version of it, by the UpgradeCode that they share: all of
    // them enumerated first, on this thread, as the documentation asks.
    const std::wstring upgrade = property_of(package, "UpgradeCode");
    std::vector<std::wstring> related;
    wchar_t code[39];
    for (DWORD i = 0; !upgrade.empty() && MsiEnumRelatedProductsW(upgrade.c_str(), 0, i, code) == ERROR_SUCCESS; ++i)
      related.push_back(code);
    for (const auto &each : related)
      add(each, name);
  }
  return found;
}

}  // namespace installer
