// What vdtunreg-installer-conformance finds on the machine before it
// changes anything, and its removal of all that a case installed or made.
#include "installer.h"
#include "kit_files.h"

#include <set>

namespace installer {

using namespace conformance;

namespace {

// Those that were there before the first case, which clean_up() leaves.
std::set<std::wstring> copies_before;

}  // namespace

void note_what_temp_holds() { copies_before = uninstaller_copies(); }

std::vector<std::string> already_there() {
  std::vector<std::string> found = registry::foreign_keys();
  for (const auto &product : registered_products())
    found.push_back("the Windows Installer product " + narrow(product.code) + " of " + narrow(product.package) +
                    ", installed " + name_of(product.context));
  for (const auto &entry : uninstall_entries())
    found.push_back("the uninstall entry " + narrow(entry.key) + " of " + narrow(DisplayName) + " " +
                    for_whom(entry.scope));
  for (const auto &path : {install_folder(Half::machine), install_folder(Half::user), CustomFolder, PlantedProgram,
                           RecordFile, NsisRecordFile, post_check_log()})
    if (exists(path))
      found.push_back(narrow(path));
  return found;
}

// Removes all that a case installed or made, whatever state a wrong
// installer left it in, once Windows Installer is free: each Windows
// Installer product of the kit's packages that it has registered, with
// msiexec /x, and any other product by its entry, as Windows would (the
// real vdtunreg.exe put in its programs' place first, so that a package
// whose program exits 1 comes off too); where that cannot remove it (an
// unquoted command line, say), by the uninstaller in its folder, with its
// silent switch; then what is still left of the entries (never a Windows
// Installer product's, which only msiexec removes), the folders, the
// planted and recorded files, the uninstallers' copies of themselves that
// the cases left in %TEMP%, and the keys.
std::string clean_up() {
  std::string failed;
  Differences ignored;
  end_what_runs_from_install_folders("the case");
  if (!wait_until_installer_free("the clean-up"))
    failed += "Windows Installer is still busy with another installation; ";
  const auto put_vdtunreg_in_place = [] {
    for (const Half scope : {Half::machine, Half::user})
      for (const auto &program : {installed_exe(scope), install_folder(scope) + L"\\" + kit_names::FailsLater + L".exe"})
        if (exists(program))
          CopyFileW(kit_file(VdtunregFile).c_str(), program.c_str(), FALSE);
  };
  std::wstring removed;
  for (const auto &product : registered_products()) {
    // Once a product, whichever of its contexts it is found in.
    if (product.code == removed)
      continue;
    removed = product.code;
    put_vdtunreg_in_place();
    const Run run = msiexec(HERE, L"/x " + product.code + L" /qn", ignored, "the removal");
    if (!run.failure.empty() || run.exit_code != 0)
      failed += "the removal of the Windows Installer product " + narrow(product.code) + " (" +
                (run.failure.empty() ? shown_exit(run) : run.failure) + "); ";
  }
  // A Windows Installer product that is installed without its registration
  // (as Wine's rolled-back removal leaves one) comes off by its package.
  if (exists(installed_exe(Half::machine)) || exists(installed_exe(Half::user))) {
    put_vdtunreg_in_place();
    for (const auto &name : msi_packages())
      msiexec(HERE, L"/x " + quoted(kit_file(name)) + L" /qn", ignored, "the removal");
  }
  for (const auto &entry : uninstall_entries()) {
    const Example *e = example_of(entry);
    if (e && e->kind == Kind::msi)
      continue;
    put_vdtunreg_in_place();
    const std::wstring line = uninstall_line(entry) + (e ? e->uninstall_more : L"");
    const Run run = run_to_the_end(line, InstallLimitMs, false);
    if (run.failure.empty() && run.exit_code == 0)
      continue;
    failed += "the removal " + narrow(line) + " (" + (run.failure.empty() ? shown_exit(run) : run.failure) + ")";
    const std::wstring uninstaller = e ? install_folder(entry.scope) + L"\\" + e->uninstaller : L"";
    if (e && exists(uninstaller)) {
      const std::wstring fallback = quoted(uninstaller) + e->silent;
      const Run second = run_to_the_end(fallback, InstallLimitMs, false);
      bool left = false;
      for (const auto &still : uninstall_entries())
        left = left || (still.key == entry.key && still.scope == entry.scope && still.view == entry.view);
      failed += left || !second.failure.empty() || second.exit_code != 0
                    ? ", and " + narrow(fallback) + " did not remove it either (" +
                          (second.failure.empty() ? shown_exit(second) : second.failure) +
                          (left ? ", its entry left" : "") + ")"
                    : ", removed by " + narrow(fallback) + " instead";
    }
    failed += "; ";
  }
  for (const auto &entry : uninstall_entries()) {
    if (entry.value("WindowsInstaller") == "0x1")
      failed += "the uninstall entry " + narrow(entry.key) + " of a Windows Installer product is left, which only "
                "msiexec removes; ";
    else if (!remove_entry(entry))
      failed += "cannot remove the uninstall entry " + narrow(entry.key) + "; ";
  }
  for (const auto &folder : {install_folder(Half::machine), install_folder(Half::user), CustomFolder}) {
    if (exists(folder)) {
      remove_folder(folder);
      if (exists(folder))
        failed += "cannot remove " + narrow(folder) + "; ";
    }
  }
  for (const auto &path : {PlantedProgram, RecordFile, NsisRecordFile, post_check_log()})
    if (exists(path) && !DeleteFileW(path.c_str()))
      failed += "cannot remove " + narrow(path) + "; ";
  for (const auto &copy : uninstaller_copies())
    if (!copies_before.count(copy))
      remove_folder(copy);
  registry::restore_trace_settings();
  return failed + registry::remove_all();
}

}  // namespace installer
