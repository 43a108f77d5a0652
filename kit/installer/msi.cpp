// The Windows Installer examples' own cases: repair, modify and upgrade
// keep the registration, a program in vdtunreg.exe's place that exits 1
// does not stop the removal, a removal that fails later is rolled back,
// both halves of the class root are removed, and the per-user package, in
// its default folder and in one of the user's choosing, and upgraded there.
#include "installer.h"

#include <optional>

namespace installer {

using namespace conformance;

namespace {

const Product PerUser{kit_names::PerUser, Half::user, L"", L""};

// A repair and a modify leave the product installed: vdtunreg.exe must not
// run, and the registration stays.
Differences msi_repair_and_modify() {
  const Example &e = example(Kind::msi);
  Differences differences;
  if (!install(HERE, e, {}, differences))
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
    const Context row(change.name);
    const Run run = run_line(HERE, L"msiexec.exe /i " + quoted(e.package(kit_names::Vdtunreg)) + change.properties, differences,
                             change.name);
    CHECK_EQ(differences, ExitCode{0}, ExitCode{run.exit_code}, "the exit code");
    if (!exists(installed_exe()))
      DIFFER(differences, std::string("no ") + narrow(installed_exe()) + " after the " + change.name);
    expect_keys(HERE, Registration, differences, std::string("after the ") + change.name);
  }
  return differences;
}

// A newer version replaces the older: one product, the newer, is left.
// On Windows its removal of the older does not run vdtunreg.exe, as Windows
// sets UPGRADINGPRODUCTCODE then, and the registration stays.
Differences msi_major_upgrade(bool registration_checked) {
  if (registration_checked && machine.on_wine)
    throw NotRun{"Wine leaves UPGRADINGPRODUCTCODE unset; the package's tables show what Windows does"};
  const Example &e = example(Kind::msi);
  Differences differences;
  if (!install(HERE, e, {}, differences))
    return differences;
  registry::add_keys(Registration);
  const Run run = run_line(HERE, L"msiexec.exe /i " + quoted(e.package(kit_names::Upgrade)) + L" /qn", differences, "the upgrade");
  CHECK_EQ(differences, ExitCode{0}, ExitCode{run.exit_code}, "the upgrade's exit code");
  const auto entries = uninstall_entries();
  CHECK_EQ(differences, std::size_t{1}, entries.size(), "products left");
  if (entries.size() == 1)
    CHECK_EQ(differences, std::string("1.1.0"), entries[0].value("DisplayVersion"), "the version left");
  if (!exists(installed_exe()))
    DIFFER(differences, "no " + narrow(installed_exe()) + " after the upgrade");
  if (registration_checked)
    expect_keys(HERE, Registration, differences, "after the upgrade");
  return differences;
}

// Installs PRODUCT, puts the registration in both halves (the machine's,
// as an earlier elevated install left it; the user's, as the product's
// first run leaves it), and removes it, the post-check's log deleted
// first; no run where the install failed.
std::optional<Run> removed_over_both_halves(const Product &product, Differences &differences) {
  const Example &e = example(Kind::msi);
  if (!install(HERE, e, product, differences))
    return std::nullopt;
  registry::add_keys(Registration);
  registry::add_keys(Registration, Half::user);
  DeleteFileW(post_check_log().c_str());
  return remove_product(HERE, e, differences, false, product);
}

// A program in vdtunreg.exe's place that exits 1 does not stop the
// removal: the actions ignore their result.  The product is removed, the
// registration stays (the program deleted nothing), and the post-check
// logs what is left.
Differences msi_nonzero_exit_ignored() {
  const Example &e = example(Kind::msi);
  const Product exit_1{kit_names::Exit1, Half::machine, L"", L""};
  Differences differences;
  if (const auto removal = removed_over_both_halves(exit_1, differences)) {
    expect_removed(HERE, e, *removal, differences, exit_1);
    expect_keys(HERE, Registration, differences, "after the removal");
    expect_keys(HERE, Registration, differences, "after the removal", Half::user);
    expect_post_check_logged(HERE, e, *removal, differences);
  }
  return differences;
}

// A removal that fails after both runs (a later deferred action exits 1)
// is rolled back: Windows Installer puts the package back, and the product
// stays installed; what vdtunreg.exe deleted stays deleted, as the package
// never wrote it (under Wine the user's half was not reached).  The
// post-check logs what is left, and passes the failed status on.
Differences msi_failed_removal() {
  const Example &e = example(Kind::msi);
  const Product failing{kit_names::FailsLater, Half::machine, L"", L""};
  Differences differences;
  const auto removal = removed_over_both_halves(failing, differences);
  if (!removal)
    return differences;
  if (removal->exit_code == 0)
    DIFFER(differences, "the removal exited 0");
  if (!exists(installed_exe()))
    DIFFER(differences, "the rolled-back removal took " + narrow(installed_exe()));
  // Wine's rollback does not put the entry back; Windows' does.
  CHECK_WINE_DIFFERS(differences, machine.on_wine, entries_of(e, failing).size() == 1,
                     "the rolled-back removal took the product's entry");
  expect_keys(HERE, {}, differences, "after the rolled-back removal");
  expect_keys(HERE, machine.merges ? std::vector<std::string>{} : Registration, differences,
              "after the rolled-back removal", Half::user);
  expect_post_check_logged(HERE, e, *removal, differences);
  return differences;
}

// The removal runs vdtunreg.exe as the user and as LocalSystem: on a
// Windows that merges the class root, both halves go.  Wine's class root
// is the machine's half alone, and the user's keys stay as they were.
Differences msi_removes_both_halves() {
  Differences differences;
  if (const auto removal = removed_over_both_halves({}, differences)) {
    expect_removed(HERE, example(Kind::msi), *removal, differences);
    expect_keys(HERE, {}, differences, "after the removal");
    expect_keys(HERE, machine.merges ? std::vector<std::string>{} : Registration, differences, "after the removal",
                Half::user);
  }
  return differences;
}

// The per-user package, installed for the current user into their Programs
// folder or into one of their choosing (which its removal reads back: no
// key path of the package records it), with a registration in the user's
// half and one in the machine's (another install's, for all users).  Its
// removal runs the vdtunreg.exe installed there as the user: on a Windows
// that merges the class root the user's copy goes and the machine's stays;
// a run as LocalSystem would do the opposite.  Under Wine, whose class
// root is the machine's half alone, the machine's goes and the user's
// stays.
Differences msi_per_user(const Product &product) {
  Differences differences;
  if (const auto removal = removed_over_both_halves(product, differences)) {
    expect_removed(HERE, example(Kind::msi), *removal, differences, product);
    expect_keys_as_in(HERE, "both_halves_full", differences, "after the per-user removal");
  }
  return differences;
}

Differences msi_per_user_default_folder() { return msi_per_user(PerUser); }
Differences msi_per_user_custom_folder() { return msi_per_user({PerUser.variant, Half::user, L"", CustomFolder}); }

// The per-user package's upgrade keeps the user's folder too.
Differences msi_per_user_upgrade_keeps_custom_folder() {
  return upgrade_keeps_custom_folder(example(Kind::msi), {PerUser.variant, Half::user, L"", CustomFolder},
                                     PerUser.variant + L"-1.1.0");
}

// The product installed for all users and for the current user at once,
// each with its registration (the machine's, and the user's first run's);
// removed per user first, then for all users.
Differences msi_both_installs() {
  const Example &e = example(Kind::msi);
  Differences differences;
  if (!install(HERE, e, {}, differences) || !install(HERE, e, PerUser, differences))
    return differences;
  registry::add_keys(Registration);
  registry::add_keys(Registration, Half::user);
  remove_both_installs(HERE, e, {}, PerUser, differences);
  return differences;
}

}  // namespace

std::vector<Test> msi_tests() {
  return {
      {"msi", "repair_and_modify_keep_registration", msi_repair_and_modify},
      {"msi", "upgrade_leaves_one_product", [] { return msi_major_upgrade(false); }},
      {"msi", "upgrade_keeps_registration", [] { return msi_major_upgrade(true); }},
      {"msi", "removal_completes_on_nonzero_exit", msi_nonzero_exit_ignored},
      {"msi", "both_halves_removed", msi_removes_both_halves},
      {"msi", "rollback_after_the_action", msi_failed_removal},
      {"msi", "per_user", msi_per_user_default_folder},
      {"msi", "per_user_custom_folder", msi_per_user_custom_folder},
      {"msi", "per_user_upgrade_keeps_custom_folder", msi_per_user_upgrade_keeps_custom_folder},
      {"msi", "both_installs", msi_both_installs},
      {"msi", "post_check_logged", [] { return post_check_logged(example(Kind::msi)); }},
  };
}

}  // namespace installer
