// The examples' post-checks: after a removal that shows nothing, each
// appends to the user's %TEMP%\vardelmont-removal.log a line for the
// removal and one for each key of the registration, in both halves of the
// class root, present or absent.  The NSIS and Inno Setup uninstallers
// write it themselves; for the Windows Installer package the deployment
// script runs vardelmont-removal-check.cmd after msiexec.
#include "installer.h"

#include <algorithm>

namespace installer {

using namespace conformance;

namespace {

// Each example's first line.
std::string removal_line(const Example &e, const Run &removal) {
  switch (e.kind) {
    case Kind::nsis:
      return "Vardelmont removal (NSIS): vdtunreg.exe exit status 0";
    case Kind::inno:
      return "Vardelmont removal (Inno Setup)";
    case Kind::msi:
      break;
  }
  return "Vardelmont removal (Windows Installer): msiexec exit status " + std::to_string(removal.exit_code);
}

// What the log must say of the keys: what the registry says.
std::vector<std::string> keys_as_left() {
  std::vector<std::string> lines;
  for (const Half half : {Half::machine, Half::user}) {
    const auto left = removal::normalized(registry::keys_left(half));
    for (const auto &key : {removal::Ext, removal::Command, removal::Open, removal::Shell, removal::Class}) {
      const bool present = std::binary_search(left.begin(), left.end(), removal::folded(key));
      lines.push_back(std::string(half == Half::machine ? "HKLM" : "HKCU") + "\\Software\\Classes\\" + key + ": " +
                      (present ? "present" : "absent"));
    }
  }
  return lines;
}

}  // namespace

std::wstring post_check_log() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (!length || length > MAX_PATH)
    cannot_run("the temporary folder has no path");
  return std::wstring(folder) + L"vardelmont-removal.log";
}

// A removal that leaves some of the registration in each half: another
// program's verb keeps the class and its shell key in the machine's half,
// and the user's own .vdt is there before (on a Windows that merges the
// class root a run through HKEY_CLASSES_ROOT takes it first).  The log
// names each key as the registry has it after the removal, and nothing
// else.
Differences post_check_logged(const Example &e) {
  Differences differences;
  if (!install(e, {}, differences))
    return differences;
  if (!e.writes_registration)
    registry::add_keys(Registration);  // as the product writes it
  registry::add_keys(PrintVerb);
  registry::add_keys({removal::Ext}, Half::user);
  DeleteFileW(post_check_log().c_str());
  const Run removal = remove_product(e, differences);
  expect_removed(HERE, e, removal, differences);
  if (e.kind == Kind::msi)
    run_line(L"cmd.exe /d /c \"" + quoted(kit_file(L"vardelmont-removal-check.cmd")) + L" " +
                 std::to_wstring(removal.exit_code) + L"\"",
             differences, "the post-check");
  std::vector<std::string> expected = keys_as_left();
  expected.insert(expected.begin(), removal_line(e, removal));
  const auto lines = lines_of(read_text(post_check_log()));
  if (lines != expected)
    DIFFER(differences, "the post-check logged " + shown(lines) + "\n      not " + shown(expected));
  return differences;
}

}  // namespace installer
