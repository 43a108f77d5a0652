// vdtunreg-installer-conformance [--group NAME] [--list] [--trace FILE] [PATH...]
//
// Proves the three installer examples, built around vdtunreg.exe, on the
// Windows it runs on, as an installer author's users run them: each is
// installed silently to its default folder, the registration seeded or
// changed as a case needs, and the product removed as Settings, Apps and
// winget remove it, from the command line that its uninstall entry holds,
// waited for to the end.  Then it checks the keys left in both halves of
// the class root, the files left, the uninstall entries, and what a
// recorder in vdtunreg.exe's place saw of its start.  Everything it
// installed is removed after each case.
//
// The installers are those beside this program, named as the build names
// them; each PATH replaces the one of the same file name (a folder: all
// that it holds).  Under Wine, given the file that its own standard error
// goes to (--trace), it reads Explorer's notices from Wine's relay trace.
// One line a case, then "N passed, N failed".  Exit status 0 when every
// case passes, 1 when any fails, 2 when it could not run.
#include "conformance.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

using namespace conformance;
using registry::Half;

namespace {

const char Usage[] =
    "usage: vdtunreg-installer-conformance [--group NAME] [--list] [--trace FILE] [PATH...]\n"
    "  Proves the Vardelmont installers beside this program (each PATH replaces the one of that\n"
    "  file name; a folder, every one it holds) on this machine: installs, changes and removes\n"
    "  each product, and checks what is left.  Run it elevated, on a throwaway test machine where\n"
    "  Vardelmont is not installed: it refuses to start where the product, its uninstall entry\n"
    "  or the .vdt registration is there, and removes all that it installs.\n"
    "  --group NAME   run only this group of cases: nsis, msi or inno\n"
    "  --list         list the cases, and change nothing\n"
    "  --trace FILE   under Wine: the file this program's standard error goes to, for Explorer's notices\n"
    "Exit status: 0 every case passed, 1 a case failed, 2 it could not run.\n";

// The product as its installers name it, in Settings, Apps.
const std::wstring DisplayName = L"Vardelmont";
const wchar_t Uninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Where the recorder in vdtunreg.exe's place writes what it saw, and where
// the NSIS test build's uninstaller writes what it saw of vdtunreg.exe.
const std::wstring RecordFile = L"C:\\vdtunreg-record.txt";
const std::wstring NsisRecordFile = L"C:\\vdtunreg-run.txt";
// Windows runs it for an unquoted "C:\Program Files\..." command line.
const std::wstring PlantedProgram = L"C:\\Program.exe";
// An install or a removal that takes longer has hung.
const DWORD InstallLimitMs = 120000;

// The files that the cases use, by the names the build gives them.
const std::wstring KitFiles[] = {
    L"nsis-vdtunreg-setup.exe", L"nsis-recorder-setup.exe", L"msi-vdtunreg.msi", L"msi-recorder.msi",
    L"msi-exit-1.msi", L"msi-vdtunreg-1.1.0.msi", L"msi-fails-later.msi", L"inno-vdtunreg-setup.exe", L"inno-recorder-setup.exe",
    L"recorder.exe", L"vdtunreg.exe",
};

const std::vector<std::string> Registration = removal::Registration;
const std::vector<std::string> PrintVerb = removal::PrintVerb;

// Set once by main.
std::map<std::wstring, std::wstring> kit;  // file name -> path
Trace *trace = nullptr;
bool merges = false;         // HKEY_CLASSES_ROOT shows the user's half over the machine's
bool on_wine = false;
bool windows_64 = false;     // 64-bit Windows, this 32-bit program under WoW64
std::wstring install_folder;  // where the three install the product by default

std::wstring quoted(const std::wstring &path) { return L"\"" + path + L"\""; }
std::wstring installed_exe() { return install_folder + L"\\vdtunreg.exe"; }

bool exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string read_text(const std::wstring &path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a Windows program's text, without their CR LF.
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

// An uninstall entry named as the product, in either registry view: its
// key's name and its values, as name=data.
struct Entry {
  std::wstring key;
  std::map<std::string, std::string> values;
  std::string value(const std::string &name) const {
    const auto found = values.find(name);
    return found == values.end() ? "" : found->second;
  }
};

std::vector<Entry> uninstall_entries() {
  // 64-bit Windows keeps the entries of 32-bit installers apart; 32-bit
  // Windows has the one view.
  std::vector<REGSAM> views = {0};
  if (windows_64)
    views = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
  std::vector<Entry> entries;
  for (const REGSAM view : views) {
    HKEY all;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Uninstall, 0, KEY_READ | view, &all) != ERROR_SUCCESS)
      continue;
    wchar_t key[256];
    for (DWORD i = 0, size = 256; RegEnumKeyExW(all, i, key, &size, nullptr, nullptr, nullptr, nullptr) ==
                                  ERROR_SUCCESS;
         ++i, size = 256) {
      HKEY entry;
      if (RegOpenKeyExW(all, key, 0, KEY_QUERY_VALUE | view, &entry) != ERROR_SUCCESS)
        continue;
      Entry found{key, {}};
      wchar_t name[256];
      BYTE data[8192];
      for (DWORD j = 0, name_size = 256, data_size = sizeof data - 2, type;
           RegEnumValueW(entry, j, name, &name_size, nullptr, &type, data, &data_size) == ERROR_SUCCESS;
           ++j, name_size = 256, data_size = sizeof data - 2) {
        std::string text;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
          data[data_size] = data[data_size + 1] = 0;
          text = narrow(reinterpret_cast<const wchar_t *>(data));
        } else if (type == REG_DWORD) {
          char number[16];
          std::snprintf(number, sizeof number, "0x%lx", *reinterpret_cast<const DWORD *>(data));
          text = number;
        }
        found.values[narrow(name)] = text;
      }
      RegCloseKey(entry);
      if (found.value("DisplayName") == narrow(DisplayName))
        entries.push_back(found);
    }
    RegCloseKey(all);
  }
  return entries;
}

// The command line that Windows runs to remove the product of an entry: a
// Windows Installer product by its product code, the entry's name; any
// other by its quiet command line, or else its usual one.
std::wstring uninstall_line(const Entry &entry) {
  if (entry.value("WindowsInstaller") == "0x1")
    return L"msiexec.exe /x " + entry.key;
  const std::string line = entry.value("QuietUninstallString");
  return wide(line.empty() ? entry.value("UninstallString") : line);
}

std::string shown_exit(const Run &run) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(run.exit_code));
  return code;
}

// A command line run to the end; its failure to start or to end is a
// difference.
Run run_line(const std::wstring &line, Differences &differences, const std::string &what, bool traced = false) {
  Run run = run_to_the_end(line, InstallLimitMs, traced);
  if (!run.failure.empty())
    differences.push_back(what + ": " + narrow(line) + ": " + run.failure);
  return run;
}

// The three examples, and how each is installed.
enum class Hidden { Seen, SeenOn64BitWineOnly, NotChecked };

struct Example {
  std::string group;
  std::wstring file_prefix, file_suffix;   // a package is <prefix><variant><suffix>
  std::wstring before, after;              // its install command line, around the package's path
  bool writes_registration;                // or the product writes it, outside the package
  std::wstring uninstall_more;             // what Windows adds to the entry's command line
  Hidden hidden;                           // whether the recorder's start is checked to be hidden
  std::string beside;                      // the uninstaller's files beside vdtunreg.exe while it runs
  size_t starts;                           // how many times the removal starts vdtunreg.exe

  std::wstring package(const std::wstring &variant) const { return kit.at(file_prefix + variant + file_suffix); }
  std::wstring install_line(const std::wstring &variant) const { return before + quoted(package(variant)) + after; }
};

const Example Examples[] = {
    // NSIS: the installer writes the registration and an uninstall entry;
    // the uninstaller runs vdtunreg.exe with nsExec before it removes its
    // files.  Windows starts it hidden in both kinds; in a 32-bit Wine
    // prefix nsExec goes through a hidden console stub of its own, and
    // vdtunreg.exe's own start shows no flags there.
    {"nsis", L"nsis-", L"-setup.exe", L"", L" /S", true, L"", Hidden::SeenOn64BitWineOnly, "uninstall.exe", 1},
    // Windows Installer: the package installs vdtunreg.exe and runs it
    // twice on removal, as the user and as LocalSystem; the registration is
    // the product's, written outside the package.  Windows runs deferred
    // actions from its service, out of the user's sight, so their window is
    // not checked.
    {"msi", L"msi-", L".msi", L"msiexec.exe /i ", L" /qn", false, L" /qn", Hidden::NotChecked, "", 2},
    // Inno Setup: the installer writes the registration in [Registry]; the
    // uninstaller runs vdtunreg.exe from [UninstallRun], hidden.
    {"inno", L"inno-", L"-setup.exe", L"", L" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART", true, L"", Hidden::Seen,
     "unins000.dat unins000.exe", 1},
};

const Example &example(const std::string &group) {
  for (const auto &e : Examples)
    if (e.group == group)
      return e;
  std::abort();
}

// Installs a package of the example and checks that it is there: the
// exe in the default folder, and one uninstall entry whose command lines
// quote the path.  Returns false, with the differences, when it is not.
bool install(const Example &e, const std::wstring &variant, Differences &differences, bool traced = false) {
  const Run run = run_line(e.install_line(variant), differences, "the install", traced);
  if (run.failure.empty() && run.exit_code != 0)
    differences.push_back("the install exited " + shown_exit(run));
  if (!exists(installed_exe()))
    differences.push_back("no " + narrow(installed_exe()) + " after the install");
  const auto entries = uninstall_entries();
  if (entries.size() != 1) {
    differences.push_back(std::to_string(entries.size()) + " uninstall entries are named " + narrow(DisplayName) +
                          ", not one");
  } else if (entries[0].value("WindowsInstaller") != "0x1") {
    // Quoted: unquoted, Windows would try C:\Program.exe first.
    const std::string start = "\"" + narrow(install_folder) + "\\";
    for (const char *name : {"UninstallString", "QuietUninstallString"})
      if (entries[0].value(name).rfind(start, 0) != 0)
        differences.push_back(std::string("the entry's ") + name + " does not start with the quoted folder " +
                              start + ": [" + entries[0].value(name) + "]");
  }
  return differences.empty();
}

// Removes the product as Settings, Apps does; returns the uninstaller's run.
Run remove_product(const Example &e, Differences &differences, bool traced = false) {
  const auto entries = uninstall_entries();
  if (entries.size() != 1) {
    differences.push_back(std::to_string(entries.size()) + " uninstall entries to remove the product by, not one");
    return {};
  }
  return run_line(uninstall_line(entries[0]) + e.uninstall_more, differences, "the removal", traced);
}

// The product is gone: its folder and its uninstall entry.
void expect_removed(const Run &removal, Differences &differences) {
  if (removal.exit_code != 0)
    differences.push_back("the removal exited " + shown_exit(removal) + ", not 0");
  if (exists(install_folder))
    differences.push_back(narrow(install_folder) + " is still there after the removal");
  if (!uninstall_entries().empty())
    differences.push_back("an uninstall entry is still there after the removal");
}

void expect_keys(const std::vector<std::string> &expected, Differences &differences, const std::string &when,
                 Half half = Half::machine) {
  const auto left = removal::normalized(registry::keys_left(half));
  if (left != removal::normalized(expected))
    differences.push_back("keys in " + std::string(registry::name_of(half)) + " " + when + ": expected " +
                          shown(removal::normalized(expected)) + "\n      found    " + shown(left));
}

// What happens to the registration between the install and the removal.
struct Scenario {
  std::string name;
  std::vector<std::string> added;  // keys another program adds under the class
  bool removed_by_hand;            // the registration deleted before the removal
  std::vector<std::string> left;   // keys left after the removal
};

const Scenario Scenarios[] = {
    {"registration_as_installed", {}, false, {}},
    {"foreign_verb_added", PrintVerb, false, {removal::Class, removal::Shell, PrintVerb[0], PrintVerb[1]}},
    {"registration_removed_by_hand", {}, true, {}},
};

Differences removes_the_registration(const Example &e, const Scenario &s) {
  Differences differences;
  if (!install(e, L"vdtunreg", differences))
    return differences;
  if (e.writes_registration)
    expect_keys(Registration, differences, "after the install");
  else
    registry::add_keys(Registration);  // as the product writes it
  registry::add_keys(s.added);
  if (s.removed_by_hand)
    registry::remove_all();
  expect_removed(remove_product(e, differences), differences);
  expect_keys(s.left, differences, "after the removal");
  return differences;
}

// With a recorder in vdtunreg.exe's place, and another planted at
// C:\Program.exe: started once, as the installed vdtunreg.exe, by its
// quoted path, hidden where that is checked, and finished while the
// uninstaller's own files were still beside it.
Differences start_is_quoted_hidden_and_waited_for(const Example &e) {
  Differences differences;
  if (!CopyFileW(kit.at(L"recorder.exe").c_str(), PlantedProgram.c_str(), TRUE))
    return {"cannot plant " + narrow(PlantedProgram) + ": error " + std::to_string(GetLastError())};
  if (!install(e, L"recorder", differences))
    return differences;
  const Run removal = remove_product(e, differences);
  if (removal.exit_code != 0)
    differences.push_back("the removal exited " + shown_exit(removal) + ", not 0");
  // Four lines a start.
  const auto lines = lines_of(read_text(RecordFile));
  if (lines.size() != 4 * e.starts) {
    differences.push_back("the recorder wrote " + std::to_string(lines.size()) + " lines, not " +
                          std::to_string(4 * e.starts) + ": " + shown(lines));
    return differences;
  }
  const std::string exe = narrow(installed_exe());
  const bool hidden = e.hidden == Hidden::Seen || (e.hidden == Hidden::SeenOn64BitWineOnly && (!on_wine || windows_64));
  const std::string finished = "finished, beside it:" + (e.beside.empty() ? "" : " " + e.beside);
  for (size_t at = 0; at < lines.size(); at += 4) {
    if (lines[at] != "started " + exe)
      differences.push_back("[" + lines[at] + "], not [started " + exe + "]: C:\\Program.exe started in its place?");
    // Windows Installer may put a space after the quoted path.
    std::string line = lines[at + 1];
    line.erase(line.find_last_not_of(' ') + 1);
    if (line != "command line \"" + exe + "\"")
      differences.push_back("[" + lines[at + 1] + "], not the quoted path alone");
    // STARTF_USESHOWWINDOW, with SW_HIDE.
    unsigned long flags = 0;
    unsigned show = 1;
    if (hidden && (std::sscanf(lines[at + 2].c_str(), "startup flags 0x%lx show %u", &flags, &show) != 2 ||
                   !(flags & STARTF_USESHOWWINDOW) || show != SW_HIDE))
      differences.push_back("[" + lines[at + 2] + "]: not started hidden");
    if (lines[at + 3] != finished)
      differences.push_back("[" + lines[at + 3] + "], not [" + finished + "]: the uninstaller did not wait for it");
  }
  return differences;
}

// NSIS's own entry in Settings, Apps, which goes with the removal; and what
// its uninstaller saw of vdtunreg.exe: exit status 0, no output.
Differences nsis_uninstall_entry() {
  const Example &e = example("nsis");
  Differences differences;
  if (!install(e, L"vdtunreg", differences))
    return differences;
  const std::string folder = narrow(install_folder);
  const std::map<std::string, std::string> expected = {
      {"DisplayName", "Vardelmont"},
      {"DisplayVersion", "1.0.0"},
      {"InstallLocation", folder},
      {"NoModify", "0x1"},
      {"NoRepair", "0x1"},
      {"Publisher", "Vardelmont"},
      {"QuietUninstallString", "\"" + folder + "\\uninstall.exe\" /S"},
      {"UninstallString", "\"" + folder + "\\uninstall.exe\""},
  };
  const auto entries = uninstall_entries();
  if (entries.size() == 1 && entries[0].values != expected) {
    std::string found;
    for (const auto &[name, value] : entries[0].values)
      found += " " + name + "=" + value;
    differences.push_back("the entry holds" + found);
  }
  expect_removed(remove_product(e, differences), differences);
  if (const std::string record = read_text(NsisRecordFile); record != "exit status 0\r\noutput []\r\n")
    differences.push_back("the uninstaller saw of vdtunreg.exe: " + shown_bytes(record));
  return differences;
}

// Explorer is told that associations changed, after the install and after
// the removal: SHChangeNotify(SHCNE_ASSOCCHANGED), from Wine's relay trace.
Differences nsis_tells_explorer() {
  if (!trace)
    throw NotRun{on_wine ? "Explorer's notices are read from Wine's relay trace: run with --trace"
                         : "Explorer's notices are read from Wine's relay trace, which Windows has not"};
  const Example &e = example("nsis");
  registry::trace_only(L"shell32.SHChangeNotify", L"");
  trace->text_since_last();
  const std::string notified = "Call shell32.SHChangeNotify(08000000,00000000,00000000,00000000)";
  Differences differences;
  if (!install(e, L"vdtunreg", differences, true))
    return differences;
  if (trace->text_since_last().find(notified) == std::string::npos)
    differences.push_back("no SHChangeNotify(SHCNE_ASSOCCHANGED) on install");
  expect_removed(remove_product(e, differences, true), differences);
  if (trace->text_since_last().find(notified) == std::string::npos)
    differences.push_back("no SHChangeNotify(SHCNE_ASSOCCHANGED) on removal");
  return differences;
}

// An administrator with a per-user .vdt of their own installs for the
// machine: the registration goes to the machine's half, and the user's key
// keeps its value.  The removal then acts through HKEY_CLASSES_ROOT, as the
// model of the class root says.  Wine's class root is the machine's half
// alone, so a write through HKEY_CLASSES_ROOT lands there too; with its
// relay trace, the installer's calls show which root each key was made
// under.
Differences nsis_writes_the_machines_half() {
  const Example &e = example("nsis");
  Differences differences;
  registry::add_keys({removal::Ext}, Half::user);
  if (trace) {
    registry::trace_only(L"advapi32.RegCreateKeyExW", L"");
    trace->text_since_last();
  }
  if (!install(e, L"vdtunreg", differences, trace != nullptr))
    return differences;
  if (trace) {
    //   0024:Call advapi32.RegCreateKeyExW(80000002,00417900 L"Software\\Classes\\.vdt",...
    // (a backslash of the path is two in the trace).
    static const std::string call = "Call advapi32.RegCreateKeyExW(", classes = "software\\\\classes\\\\";
    const std::string text = trace->text_since_last();
    int seen = 0;
    for (auto at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
      const std::string root = text.substr(at + call.size(), 8);
      const auto open = text.find(" L\"", at), close = text.find('"', open + 3);
      if (open == std::string::npos || close == std::string::npos)
        break;
      const std::string path = text.substr(open + 3, close - open - 3);
      std::string key = removal::folded(path);
      const bool under_classes = key.rfind(classes, 0) == 0;
      if (under_classes)
        key.erase(0, classes.size());
      const std::string name = key.substr(0, key.find('\\'));
      if (name != removal::folded(removal::Ext) && name != removal::folded(removal::Class))
        continue;
      ++seen;
      if (root != "80000002" || !under_classes)
        differences.push_back("the install made " + path + " under root " + root +
                              ", not under HKEY_LOCAL_MACHINE (80000002) as Software\\Classes\\...");
    }
    if (!seen)
      differences.push_back("the relay trace shows no RegCreateKeyExW of the registration");
  }
  expect_keys(Registration, differences, "after the install");
  expect_keys({removal::Ext}, differences, "after the install", Half::user);
  wchar_t value[256];
  DWORD size = sizeof value;
  const std::wstring user_ext = L"Software\\Classes\\" + wide(removal::Ext);
  if (RegGetValueW(HKEY_CURRENT_USER, user_ext.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
          ERROR_SUCCESS ||
      std::wstring(value) != L"set by the test")
    differences.push_back("the install changed the user's own .vdt");
  expect_removed(remove_product(e, differences), differences);
  const removal::Case after = removal::find_per_user_case("user_extension_over_machine").as_seen(merges);
  expect_keys(after.left, differences, "after the removal");
  expect_keys(after.user_left, differences, "after the removal", Half::user);
  return differences;
}

// A repair and a modify leave the product installed: vdtunreg.exe must not
// run, and the registration stays.
Differences msi_repair_and_modify() {
  const Example &e = example("msi");
  Differences differences;
  if (!install(e, L"vdtunreg", differences))
    return differences;
  registry::add_keys(Registration);
  const struct {
    const char *name;
    const wchar_t *properties;
  } changes[] = {
      {"repair", L" REINSTALL=ALL REINSTALLMODE=vomus /qn"},
      {"modify", L" ADDLOCAL=ALL /qn"},
  };
  for (const auto &change : changes) {
    const Run run = run_line(L"msiexec.exe /i " + quoted(e.package(L"vdtunreg")) + change.properties, differences,
                             change.name);
    if (run.exit_code != 0)
      differences.push_back(std::string(change.name) + " exited " + shown_exit(run));
    if (!exists(installed_exe()))
      differences.push_back(std::string("no ") + narrow(installed_exe()) + " after the " + change.name);
    expect_keys(Registration, differences, std::string("after the ") + change.name);
  }
  return differences;
}

// A newer version replaces the older: one product, the newer, is left.
// On Windows its removal of the older does not run vdtunreg.exe, as Windows
// sets UPGRADINGPRODUCTCODE then, and the registration stays.
Differences msi_major_upgrade(bool registration_checked) {
  if (registration_checked && on_wine)
    throw NotRun{"Wine leaves UPGRADINGPRODUCTCODE unset; the package's tables show what Windows does"};
  const Example &e = example("msi");
  Differences differences;
  if (!install(e, L"vdtunreg", differences))
    return differences;
  registry::add_keys(Registration);
  const Run run = run_line(e.install_line(L"vdtunreg-1.1.0"), differences, "the upgrade");
  if (run.exit_code != 0)
    differences.push_back("the upgrade exited " + shown_exit(run));
  const auto entries = uninstall_entries();
  if (entries.size() != 1 || entries[0].value("DisplayVersion") != "1.1.0")
    differences.push_back(std::to_string(entries.size()) + " products are left, not the one of version 1.1.0");
  if (!exists(installed_exe()))
    differences.push_back("no " + narrow(installed_exe()) + " after the upgrade");
  if (registration_checked)
    expect_keys(Registration, differences, "after the upgrade");
  return differences;
}

// The custom action is checked: a program in its place that exits 1 fails
// the removal, and Windows Installer puts the package back.  So
// vdtunreg.exe's exit status of 0 is what lets a removal complete.
Differences msi_removal_fails_on_nonzero_exit() {
  const Example &e = example("msi");
  Differences differences;
  if (!install(e, L"exit-1", differences))
    return differences;
  registry::add_keys(Registration);
  const Run removal = remove_product(e, differences);
  if (removal.exit_code == 0)
    differences.push_back("the removal exited 0");
  if (!exists(installed_exe()))
    differences.push_back("the rolled-back removal took " + narrow(installed_exe()));
  // Wine's rollback does not put the entry back; Windows' does.
  if (!on_wine && uninstall_entries().size() != 1)
    differences.push_back("the rolled-back removal took the product's entry");
  expect_keys(Registration, differences, "after the failed removal");
  return differences;
}

// The registration in both halves: the machine's, as an earlier elevated
// install left it, and the user's, as the product's first run leaves it.
// The removal runs vdtunreg.exe as the user and as LocalSystem: on a
// Windows that merges the class root, both halves go.  Wine's class root
// is the machine's half alone, and the user's keys stay as they were.
Differences msi_removes_both_halves() {
  const Example &e = example("msi");
  Differences differences;
  if (!install(e, L"vdtunreg", differences))
    return differences;
  registry::add_keys(Registration);
  registry::add_keys(Registration, Half::user);
  expect_removed(remove_product(e, differences), differences);
  expect_keys({}, differences, "after the removal");
  expect_keys(merges ? std::vector<std::string>{} : Registration, differences, "after the removal", Half::user);
  return differences;
}

// A removal that fails after vdtunreg.exe has run (a later deferred action
// exits 1) is rolled back: the product is installed again, and what
// vdtunreg.exe deleted stays deleted, as the package never wrote it.
Differences msi_rollback_after_the_action() {
  const Example &e = example("msi");
  Differences differences;
  if (!install(e, L"fails-later", differences))
    return differences;
  registry::add_keys(Registration);
  registry::add_keys(Registration, Half::user);
  const Run removal = remove_product(e, differences);
  if (removal.exit_code == 0)
    differences.push_back("the removal exited 0");
  if (!exists(installed_exe()))
    differences.push_back("the rolled-back removal took " + narrow(installed_exe()));
  // Wine's rollback does not put the entry back; Windows' does.
  if (!on_wine && uninstall_entries().size() != 1)
    differences.push_back("the rolled-back removal took the product's entry");
  expect_keys({}, differences, "after the rolled-back removal");
  expect_keys(merges ? std::vector<std::string>{} : Registration, differences, "after the rolled-back removal",
              Half::user);
  return differences;
}

std::vector<Test> all_tests() {
  std::vector<Test> tests;
  for (const Example &e : Examples) {
    for (const Scenario &s : Scenarios)
      tests.push_back({e.group, s.name, [&e, &s] { return removes_the_registration(e, s); }});
    tests.push_back({e.group, "start_quoted_hidden_waited_for", [&e] { return start_is_quoted_hidden_and_waited_for(e); }});
    if (e.group == "nsis") {
      tests.push_back({e.group, "uninstall_entry", nsis_uninstall_entry});
      tests.push_back({e.group, "explorer_told", nsis_tells_explorer});
      tests.push_back({e.group, "machine_half_written", nsis_writes_the_machines_half});
    } else if (e.group == "msi") {
      tests.push_back({e.group, "repair_and_modify_keep_registration", msi_repair_and_modify});
      tests.push_back({e.group, "upgrade_leaves_one_product", [] { return msi_major_upgrade(false); }});
      tests.push_back({e.group, "upgrade_keeps_registration", [] { return msi_major_upgrade(true); }});
      tests.push_back({e.group, "removal_fails_on_nonzero_exit", msi_removal_fails_on_nonzero_exit});
      tests.push_back({e.group, "both_halves_removed", msi_removes_both_halves});
      tests.push_back({e.group, "rollback_after_the_action", msi_rollback_after_the_action});
    }
  }
  return tests;
}

// What would keep this program from leaving the machine as it found it.
std::vector<std::string> already_there() {
  std::vector<std::string> found = registry::foreign_keys();
  for (const auto &entry : uninstall_entries())
    found.push_back("the uninstall entry " + narrow(entry.key) + " of " + narrow(DisplayName));
  for (const auto &path : {install_folder, PlantedProgram, RecordFile, NsisRecordFile})
    if (exists(path))
      found.push_back(narrow(path));
  return found;
}

// Removes all that a case installed or made: each product by its entry
// (the real vdtunreg.exe put in its programs' place first, so that a
// package whose program exits 1 comes off too), then what is left of its
// folder, the planted and recorded files, and the keys.
std::string clean_up() {
  std::string failed;
  // The programs of ours that a package runs on removal.
  const std::wstring programs[] = {installed_exe(), install_folder + L"\\fails-later.exe"};
  const auto put_vdtunreg_in_place = [&programs] {
    for (const auto &program : programs)
      if (exists(program))
        CopyFileW(kit.at(L"vdtunreg.exe").c_str(), program.c_str(), FALSE);
  };
  for (const auto &entry : uninstall_entries()) {
    put_vdtunreg_in_place();
    std::wstring line = uninstall_line(entry) + (entry.value("WindowsInstaller") == "0x1" ? L" /qn" : L"");
    const Run run = run_to_the_end(line, InstallLimitMs, false);
    if (!run.failure.empty() || run.exit_code != 0)
      failed += "the removal " + narrow(line) + " (" + (run.failure.empty() ? shown_exit(run) : run.failure) + "); ";
  }
  // A Windows Installer product that is installed without an entry (as
  // Wine's rolled-back removal leaves one) comes off by its package.
  if (exists(installed_exe())) {
    put_vdtunreg_in_place();
    for (const auto &package : {L"vdtunreg", L"recorder", L"exit-1", L"vdtunreg-1.1.0", L"fails-later"})
      run_to_the_end(L"msiexec.exe /x " + quoted(example("msi").package(package)) + L" /qn", InstallLimitMs, false);
  }
  if (exists(install_folder)) {
    remove_folder(install_folder);
    if (exists(install_folder))
      failed += "cannot remove " + narrow(install_folder) + "; ";
  }
  for (const auto &path : {PlantedProgram, RecordFile, NsisRecordFile})
    if (exists(path) && !DeleteFileW(path.c_str()))
      failed += "cannot remove " + narrow(path) + "; ";
  if (!uninstall_entries().empty())
    failed += "an uninstall entry of " + narrow(DisplayName) + " is still there; ";
  registry::restore_trace_settings();
  return failed + registry::remove_all();
}

// The files of the kit: those beside this program, each replaced by a path
// of the same name given on the command line (a folder gives all of its).
void find_kit(const std::vector<std::wstring> &paths) {
  for (const auto &name : KitFiles)
    kit[name] = own_folder() + name;
  for (const auto &given : paths) {
    wchar_t full[MAX_PATH];
    const std::wstring path = GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr) ? full : given;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
      cannot_run("there is no " + narrow(path));
    bool used = false;
    for (const auto &name : KitFiles) {
      const std::wstring in_folder = path + L"\\" + name;
      const std::wstring file_name = path.substr(path.find_last_of(L'\\') + 1);
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) ? exists(in_folder) : lstrcmpiW(file_name.c_str(), name.c_str()) == 0) {
        kit[name] = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? in_folder : path;
        used = true;
      }
    }
    if (!used)
      cannot_run(narrow(path) + " is none of the files the cases use, nor a folder that holds one");
  }
  std::string missing;
  for (const auto &[name, path] : kit)
    if (!exists(path))
      missing += "\n  " + narrow(path);
  if (!missing.empty())
    cannot_run("these files are not there:" + missing);
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  const Arguments arguments = parse_arguments(argc, argv, {L"--group", L"--trace"}, Usage);
  const std::vector<Test> tests = select_group(all_tests(), arguments.value(L"--group"));
  if (arguments.list) {
    list_tests(tests);
    return 0;
  }

  find_kit(arguments.words);
  on_wine = wine_version() != nullptr;
  BOOL wow64 = FALSE;
  windows_64 = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
  // A 32-bit program's Program Files: "Program Files (x86)" on 64-bit
  // Windows, where all three 32-bit installers install.
  wchar_t program_files[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"ProgramFiles", program_files, MAX_PATH);
  if (!length || length >= MAX_PATH)
    cannot_run("ProgramFiles is not set");
  install_folder = std::wstring(program_files) + L"\\Vardelmont";

  const std::wstring trace_path = arguments.value(L"--trace");
  Trace relay(trace_path);
  check_trace(trace_path, relay);
  make_ready(already_there(), "a test machine where Vardelmont is not installed",
             "the installers install for the machine, and it writes under HKEY_LOCAL_MACHINE\\Software\\Classes");
  merges = registry::class_root_merges();
  catch_interrupts();
  if (relay.open())
    trace = &relay;

  std::printf("vdtunreg-installer-conformance: proving the installers in %s\n",
              narrow(own_folder()).c_str());
  if (on_wine)
    std::printf("on Wine %s, %d-bit Windows: Wine's own expectations are checked where it differs from Windows\n",
                wine_version(), windows_64 ? 64 : 32);
  else
    std::printf("on Windows, %d-bit: what Windows does is checked\n", windows_64 ? 64 : 32);
  std::printf("HKEY_CLASSES_ROOT %s\n", merges ? "merges the user's half over the machine's"
                                               : "is the machine's half alone, not merged with the user's");
  std::fflush(stdout);

  const int status = run_tests(
      tests,
      [] {
        Differences differences;
        for (const auto &found : already_there())
          differences.push_back("there before the case: " + found);
        return differences;
      },
      clean_up);
  if (const std::string failed = clean_up(); !failed.empty())
    std::printf("could not remove what it made: %s\n", failed.c_str());
  return status;
}
