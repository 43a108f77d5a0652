// The examples' post-checks: after a removal that shows nothing, each
// appends to the user's %TEMP%\vardelmont-removal.log a line for the
// removal and one for each key of the registration, in both halves of the
// class root, present or absent.  The NSIS and Inno Setup uninstallers
// write it themselves; for the Windows Installer package the deployment
// script runs vardelmont-removal-check.cmd after msiexec, which logs the
// account it runs as too, and exits with msiexec's status, given to it.
#include "installer.h"

#include <algorithm>

namespace installer {

using namespace conformance;

namespace {

// Each example's first line.  The lines here and in keys_as_left() are the
// kit's copy of the examples' own, which authors copy as they are:
// examples/nsis/vardelmont.nsi, examples/inno/vardelmont.iss and
// examples/wix/vardelmont-removal-check.cmd.  The check compares the log
// those write line by line with these, so a change to either fails it.
std::string removal_line(const Example &e, const Run &removal) {
  switch (e.kind) {
    case Kind::nsis:
      return "Vardelmont removal (NSIS): vdtunreg.exe exit status 0, then 0";
    case Kind::inno:
      return "Vardelmont removal (Inno Setup)";
    case Kind::msi:
      break;
  }
  return "Vardelmont removal (Windows Installer): msiexec exit status " + std::to_string(removal.exit_code);
}

// The account this program runs as, as DOMAIN\name; "" where it cannot
// tell.
std::string own_account() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return "";
  alignas(TOKEN_USER) BYTE buffer[256];
  DWORD size = 0;
  wchar_t name[256], domain[256];
  DWORD name_size = 256, domain_size = 256;
  SID_NAME_USE use;
  std::string account;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid, name, &name_size, domain,
                        &domain_size, &use))
    account = narrow(domain) + "\\" + narrow(name);
  CloseHandle(token);
  return account;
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

void expect_post_check_logged(const Place &where, const Example &e, const Run &removal, Differences &differences) {
  std::vector<std::string> expected = keys_as_left();
  expected.insert(expected.begin(), removal_line(e, removal));
  if (e.kind == Kind::msi) {
    // As a deployment script runs it after msiexec; it passes the status
    // on.  whoami.exe names the account in lower case on Windows.
    const Run check = run_line(where, L"cmd.exe /d /c \"" + quoted(kit_file(kit_names::PostCheck)) + L" " +
                                   std::to_wstring(removal.exit_code) + L"\"",
                               differences, "the post-check");
    if (check.failure.empty())
      check_eq(differences, where, ExitCode{removal.exit_code}, ExitCode{check.exit_code},
               "the post-check's exit code, which is the status it was given");
    expected.insert(expected.begin() + 1, "run as " + removal::folded(own_account()));
  }
  auto lines = lines_of(read_text(post_check_log()));
  for (auto &line : lines)
    if (line.rfind("run as ", 0) == 0)
      line = removal::folded(line);
  check_eq(differences, where, expected, lines, "what the post-check logged");
}

// A removal that leaves some of the registration in each half: another
// program's verb keeps the class and its shell key in the machine's half,
// and the user's own .vdt is there before (on a Windows that merges the
// class root a run through HKEY_CLASSES_ROOT takes it first).  The log
// names each key as the registry has it after the removal, and nothing
// else.
Differences post_check_logged(const Example &e) {
  Differences differences;
  if (!install(HERE, e, {}, differences))
    return differences;
  if (!e.writes_registration)
    registry::add_keys(Registration);  // as the product writes it
  registry::add_keys(PrintVerb);
  registry::add_keys({removal::Ext}, Half::user);
  DeleteFileW(post_check_log().c_str());
  const Run removal = remove_product(HERE, e, differences);
  expect_removed(HERE, e, removal, differences);
  expect_post_check_logged(HERE, e, removal, differences);
  return differences;
}

}  // namespace installer
