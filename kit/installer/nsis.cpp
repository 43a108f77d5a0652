// The NSIS example's own cases: its uninstall entry and what its
// uninstaller saw of vdtunreg.exe, Explorer's notices, and that it writes
// the machine's half of the class root.
#include "installer.h"

namespace installer {

using namespace conformance;

namespace {

// NSIS's own entry in Settings, Apps, which goes with the removal; and what
// its uninstaller saw of vdtunreg.exe: exit status 0, no output, from each
// of its two runs.
Differences nsis_uninstall_entry() {
  const Example &e = example(Kind::nsis);
  Differences differences;
  if (!install(HERE, e, {}, differences))
    return differences;
  const std::string folder = narrow(install_folder(Half::machine));
  // Each value as name=value, in the order of their names.
  const std::vector<std::string> expected = {
      "DisplayName=Vardelmont",
      "DisplayVersion=1.0.0",
      "InstallLocation=" + folder,
      "NoModify=0x1",
      "NoRepair=0x1",
      "Publisher=Vardelmont",
      "QuietUninstallString=\"" + folder + "\\uninstall.exe\" /S",
      "UninstallString=\"" + folder + "\\uninstall.exe\"",
  };
  const auto entries = uninstall_entries();
  if (entries.size() == 1) {
    std::vector<std::string> found;
    for (const auto &[name, value] : entries[0].values)
      found.push_back(name + "=" + value);
    CHECK_EQ(differences, expected, found, "the entry's values");
  }
  expect_removed(HERE, e, remove_product(HERE, e, differences), differences);
  CHECK_EQ(differences, std::string("exit status 0, then 0\r\noutput [] []\r\n"), read_text(NsisRecordFile),
           "what the uninstaller saw of vdtunreg.exe");
  return differences;
}

// Explorer is told that associations changed, after the install and after
// the removal: SHChangeNotify(SHCNE_ASSOCCHANGED), from Wine's relay trace.
Differences nsis_tells_explorer() {
  if (!machine.trace)
    throw NotRun{"Explorer's notices are read from Wine's relay trace: run with --trace"};
  const Example &e = example(Kind::nsis);
  registry::trace_only(L"shell32.SHChangeNotify", L"");
  machine.trace->text_since_last();
  const std::string notified = "Call shell32.SHChangeNotify(08000000,00000000,00000000,00000000)";
  Differences differences;
  if (!install(HERE, e, {}, differences, true))
    return differences;
  if (machine.trace->text_since_last().find(notified) == std::string::npos)
    DIFFER(differences, "no SHChangeNotify(SHCNE_ASSOCCHANGED) on install");
  expect_removed(HERE, e, remove_product(HERE, e, differences, true), differences);
  if (machine.trace->text_since_last().find(notified) == std::string::npos)
    DIFFER(differences, "no SHChangeNotify(SHCNE_ASSOCCHANGED) on removal");
  return differences;
}

// An administrator with a per-user .vdt of their own installs for the
// machine: the registration goes to the machine's half, and the user's key
// keeps its value.  The removal then acts through HKEY_CLASSES_ROOT: on a
// Windows that merges the class root, its first run takes the user's .vdt
// and the machine's class, its second the machine's .vdt.  Wine's class root is the machine's half
// alone, so a write through HKEY_CLASSES_ROOT lands there too; with its
// relay trace, the installer's calls show which root each key was made
// under.
Differences nsis_writes_the_machines_half() {
  const Example &e = example(Kind::nsis);
  Differences differences;
  registry::add_keys({removal::Ext}, Half::user);
  if (machine.trace) {
    registry::trace_only(L"advapi32.RegCreateKeyExW", L"");
    machine.trace->text_since_last();
  }
  if (!install(HERE, e, {}, differences, machine.trace != nullptr))
    return differences;
  if (machine.trace) {
    //   0024:Call advapi32.RegCreateKeyExW(80000002,00417900 L"Software\\Classes\\.vdt",...
    // (a backslash of the path is two in the trace).
    static const std::string call = "Call advapi32.RegCreateKeyExW(", classes = "software\\\\classes\\\\";
    const std::string text = machine.trace->text_since_last();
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
      const Context made("the install's key " + path);
      CHECK_EQ(differences, std::string("80000002"), root, "its root (HKEY_LOCAL_MACHINE)");
      if (!under_classes)
        DIFFER(differences, "not under Software\\Classes");
    }
    if (!seen)
      DIFFER(differences, "the relay trace shows no RegCreateKeyExW of the registration");
  }
  expect_keys(HERE, Registration, differences, "after the install");
  expect_keys(HERE, {removal::Ext}, differences, "after the install", Half::user);
  wchar_t value[256];
  DWORD size = sizeof value;
  const std::wstring user_ext = L"Software\\Classes\\" + wide(removal::Ext);
  if (RegGetValueW(HKEY_CURRENT_USER, user_ext.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
          ERROR_SUCCESS ||
      std::wstring(value) != L"set by the test")
    DIFFER(differences, "the install changed the user's own .vdt");
  expect_removed(HERE, e, remove_product(HERE, e, differences), differences);
  expect_keys(HERE, {}, differences, "after the removal");
  expect_keys(HERE, machine.merges ? std::vector<std::string>{} : std::vector<std::string>{removal::Ext}, differences,
              "after the removal", Half::user);
  return differences;
}

}  // namespace

std::vector<Test> nsis_tests() {
  std::vector<Test> tests = {
      {"nsis", "uninstall_entry", nsis_uninstall_entry},
      {"nsis", "machine_half_written", nsis_writes_the_machines_half},
      {"nsis", "post_check_logged", [] { return post_check_logged(example(Kind::nsis)); }},
  };
  // Read from Wine's trace, which Windows has not: not offered there.
  if (wine_version())
    tests.insert(tests.begin() + 1, {"nsis", "explorer_told", nsis_tells_explorer});
  for (const Test &t : own_removal_tests(Kind::nsis))
    tests.push_back(t);
  return tests;
}

}  // namespace installer
