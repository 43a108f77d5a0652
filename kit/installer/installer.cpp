// The steps of vdtunreg-installer-conformance's cases: where a product
// is installed, the helpers that its steps share, installing and
// removing a product as Windows does, the checks of what a removal
// left, and the uninstallers' copies of themselves.
#include "installer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace installer {

using namespace conformance;

Machine machine;

namespace {

// The folders, in %TEMP%, that the NSIS and Inno Setup uninstallers copy
// themselves to and run the copy from: each name's start and end.
const std::pair<std::wstring, std::wstring> CopyFolders[] = {{L"~nsu", L".tmp"}, {L"iu-", L".tmp"}};

// Whether a program is an uninstaller's copy of itself: in a folder of
// those names.  What the removal did is its exit code wherever the
// uninstaller finishes, the copy's too; a program that it runs in turn
// (vdtunreg.exe, NSIS's helper for nsExec, a custom action's program
// where Wine runs it from msiexec) is its to judge, and its exit code the
// uninstaller's answer tells.
bool uninstallers_copy(const std::string &program) {
  const std::wstring path = wide(program);
  const std::size_t slash = path.find_last_of(L'\\');
  const std::size_t above = slash == std::wstring::npos ? std::wstring::npos : path.find_last_of(L'\\', slash - 1);
  if (above == std::wstring::npos)
    return false;
  const std::wstring folder = path.substr(above + 1, slash - above - 1);
  for (const auto &[start, end] : CopyFolders)
    if (folder.size() >= start.size() + end.size() &&
        CompareStringOrdinal(folder.c_str(), static_cast<int>(start.size()), start.c_str(),
                             static_cast<int>(start.size()), TRUE) == CSTR_EQUAL &&
        CompareStringOrdinal(folder.c_str() + folder.size() - end.size(), static_cast<int>(end.size()), end.c_str(),
                             static_cast<int>(end.size()), TRUE) == CSTR_EQUAL)
      return true;
  return false;
}

}  // namespace

std::set<std::wstring> uninstaller_copies() {
  std::set<std::wstring> found;
  wchar_t temp[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, temp))
    return found;
  for (const auto &[start, end] : CopyFolders) {
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW((std::wstring(temp) + start + L"*" + end).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
      continue;
    do
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        found.insert(std::wstring(temp) + data.cFileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
  }
  return found;
}

const char *for_whom(Half scope) { return scope == Half::machine ? "for all users" : "for the current user"; }

std::wstring install_folder(Half scope) {
  // A 32-bit program's Program Files ("Program Files (x86)" on 64-bit
  // Windows, where all three 32-bit installers install), or the user's own
  // Programs folder, which Inno Setup's {userpf} and a per-user package's
  // LocalAppDataFolder\Programs name.
  const wchar_t *variable = scope == Half::machine ? L"ProgramFiles" : L"LOCALAPPDATA";
  wchar_t folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(variable, folder, MAX_PATH);
  if (!length || length >= MAX_PATH)
    cannot_run(narrow(variable) + " is not set");
  return std::wstring(folder) + (scope == Half::machine ? L"" : L"\\Programs") + L"\\Vardelmont";
}

std::wstring installed_exe(Half scope) { return install_folder(scope) + L"\\vdtunreg.exe"; }

std::wstring folder_of(const Product &product) {
  return product.folder.empty() ? install_folder(product.scope) : product.folder;
}

bool exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring quoted(const std::wstring &path) { return L"\"" + path + L"\""; }

std::string read_text(const std::wstring &path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string shown_exit(const Run &run) { return shown_exit_code(run.exit_code); }

Run run_line(const Place &where, const std::wstring &line, Differences &differences, const std::string &what, bool traced) {
  static const std::wstring msiexec_exe = L"msiexec.exe ", cmd_exe = L"cmd.exe ";
  if (line.compare(0, msiexec_exe.size(), msiexec_exe) == 0)
    return msiexec(where, line.substr(msiexec_exe.size()), differences, what, traced);
  // cmd.exe, by name on the line, started from System32.
  const bool cmd = line.compare(0, cmd_exe.size(), cmd_exe) == 0;
  Run run = run_to_the_end(line, InstallLimitMs, traced, cmd ? system_program(L"cmd.exe") : L"");
  if (!run.failure.empty())
    differ(differences, where, what + ": " + narrow(line) + ": " + run.failure);
  return run;
}

// The switch that installs to FOLDER: NSIS's /D= takes the rest of the
// line, unquoted, and must come last; Windows Installer's property and Inno
// Setup's /DIR= take it quoted.
std::wstring folder_switch(const Example &e, const std::wstring &folder) {
  switch (e.kind) {
    case Kind::nsis:
      return L" /D=" + folder;
    case Kind::msi:
      return L" INSTALLDIR=" + quoted(folder);
    case Kind::inno:
      break;
  }
  return L" /DIR=" + quoted(folder);
}

bool install(const Place &where, const Example &e, const Product &product, Differences &differences, bool traced) {
  const std::wstring line = e.before + quoted(e.package(product.variant)) + e.after + product.switches +
                            (product.folder.empty() ? L"" : folder_switch(e, product.folder));
  const Run run = run_line(where, line, differences, "the install", traced);
  if (run.failure.empty())
    check_eq(differences, where, ExitCode{0}, ExitCode{run.exit_code}, "the install's exit code");
  const std::wstring exe = folder_of(product) + L"\\vdtunreg.exe";
  if (!exists(exe))
    differ(differences, where, "no " + narrow(exe) + " after the install " + for_whom(product.scope));
  const auto entries = entries_of(e, product);
  if (entries.size() != 1) {
    check_eq(differences, where, std::size_t{1}, entries.size(),
             std::string("uninstall entries of the product installed ") + for_whom(product.scope));
  } else if (entries[0].value("WindowsInstaller") == "0x1") {
    // Windows Installer writes a per-user product's entry in the machine's
    // hive when an administrator installs it (and Wine does for anyone),
    // whatever its documentation says: the entry may be in either, and
    // Windows Installer's own registration tells the scope.
    auto contexts = contexts_of(entries[0].key);
    const MSIINSTALLCONTEXT expected =
        product.scope == Half::machine ? MSIINSTALLCONTEXT_MACHINE : MSIINSTALLCONTEXT_USERUNMANAGED;
    // Wine answers for the managed context what it has of the unmanaged;
    // past that mark, the rest is checked as on Windows.
    const bool wine_answers_managed = machine.on_wine && expected == MSIINSTALLCONTEXT_USERUNMANAGED;
    const auto managed = std::find(contexts.begin(), contexts.end(), MSIINSTALLCONTEXT_USERMANAGED);
    check_wine_differs(differences, where, wine_answers_managed,
                       managed == contexts.end() || expected != MSIINSTALLCONTEXT_USERUNMANAGED,
                       "Windows Installer answers that the product " + narrow(entries[0].key) +
                           " is in the managed context too");
    if (wine_answers_managed && managed != contexts.end())
      contexts.erase(managed);
    std::string found;
    for (const auto context : contexts)
      found += std::string(found.empty() ? "" : " and ") + name_of(context);
    check_eq(differences, where, std::string(name_of(expected)), found.empty() ? "in no context" : found,
             "how Windows Installer has the product " + narrow(entries[0].key) + " installed");
  } else if (entries[0].scope != product.scope) {
    check_eq(differences, where, std::string(for_whom(product.scope)), std::string(for_whom(entries[0].scope)),
             "whom the uninstall entry " + narrow(entries[0].key) + " is for");
  } else {
    // Quoted: unquoted, Windows would try C:\Program.exe first.
    const std::string start = "\"" + narrow(folder_of(product)) + "\\";
    for (const char *name : {"UninstallString", "QuietUninstallString"})
      if (entries[0].value(name).rfind(start, 0) != 0)
        differ(differences, where, std::string("the entry's ") + name + " does not start with the quoted folder " +
                              start + ": [" + entries[0].value(name) + "]");
  }
  return differences.empty();
}

Run remove_product(const Place &where, const Example &e, Differences &differences, bool traced, const Product &product) {
  const auto entries = entries_of(e, product);
  if (entries.size() != 1) {
    check_eq(differences, where, std::size_t{1}, entries.size(),
             std::string("uninstall entries of the product installed ") + for_whom(product.scope) + " to remove it by");
    return {};
  }
  return run_line(where, uninstall_line(entries[0]) + e.uninstall_more, differences, "the removal", traced);
}

void expect_removed(const Place &where, const Example &e, const Run &removal, Differences &differences, const Product &product) {
  check_eq(differences, where, ExitCode{0}, ExitCode{removal.exit_code}, "the removal's exit code");
  // The uninstaller's copy of itself, which does the removal.
  for (const auto &[program, code] : removal.failed_below)
    if (uninstallers_copy(program))
      check_eq(differences, where, ExitCode{0}, ExitCode{code}, "in the removal, the exit code of " + program);
  for (const auto &unread : removal.unread_below)
    if (uninstallers_copy(unread))
      note("in the removal, the exit code of " + unread + " could not be read");
  if (exists(folder_of(product)))
    differ(differences, where, narrow(folder_of(product)) + " is still there after the removal");
  for (const auto &entry : entries_of(e, product))
    differ(differences, where, "the uninstall entry " + narrow(entry.key) + " " + for_whom(entry.scope) +
                          " is still there after the removal");
}

void expect_keys(const Place &where, const std::vector<std::string> &expected, Differences &differences, const std::string &when,
                 Half half) {
  check_keys(differences, where, expected, registry::keys_left(half),
             "keys in " + std::string(registry::name_of(half)) + " " + when);
}

void expect_keys_as_in(const Place &where, const std::string &per_user_case, Differences &differences, const std::string &when) {
  const removal::Case after = removal::find_per_user_case(per_user_case).as_seen(machine.merges);
  expect_keys(where, after.left, differences, when);
  expect_keys(where, after.user_left, differences, when, Half::user);
}

// The per-user removal takes what the user's class root shows first: their
// copy where it merges, and the machine's stays, for the product still
// installed for everyone; under Wine, the machine's.  The removal for all
// users then takes what is left of the machine's.
void remove_both_installs(const Place &where, const Example &e, const Product &for_all_users, const Product &for_the_user,
                          Differences &differences) {
  {
    const Context step("the per-user removal");
    expect_removed(where, e, remove_product(where, e, differences, false, for_the_user), differences, for_the_user);
    expect_keys_as_in(where, "both_halves_full", differences, "after the per-user removal");
    if (entries_of(e, for_all_users).size() != 1)
      differ(differences, where, "the per-user removal took the product for all users");
  }
  const Context step("the removal for all users");
  expect_removed(where, e, remove_product(where, e, differences, false, for_all_users), differences, for_all_users);
  expect_keys(where, {}, differences, "after both removals");
  expect_keys(where, machine.merges ? std::vector<std::string>{} : Registration, differences, "after both removals",
              Half::user);
}

}  // namespace installer
