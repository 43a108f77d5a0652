// The cases that every example's installer goes through, in each of the
// groups nsis, msi and inno.
#include "installer.h"
#include "kit_files.h"

#include <cstdio>

namespace installer {

using namespace conformance;

namespace {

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

// Installed to a folder of the user's choosing, with a space in its path:
// the removal finds vdtunreg.exe there, and the registration goes.
Differences removes_it_from_a_custom_folder(const Example &e) {
  Differences differences;
  const Product custom{kit_names::Vdtunreg, Half::machine, L"", CustomFolder};
  if (!install(HERE, e, custom, differences))
    return differences;
  if (!e.writes_registration)
    registry::add_keys(Registration);  // as the product writes it
  expect_removed(HERE, e, remove_product(HERE, e, differences, false, custom), differences, custom);
  expect_keys(HERE, {}, differences, "after the removal");
  return differences;
}

// The registration as it is before a removal of a product of SCOPE: for
// all users in the machine's half, as the NSIS and Inno Setup installers
// write it and as the product writes it for a Windows Installer package;
// for the current user in both halves (the user's, the product's first
// run's; the machine's, another install's for all users).
void put_registration(const Example &e, Half scope) {
  if (scope == Half::user)
    registry::add_keys(Registration, Half::user);
  if (scope == Half::user || !e.writes_registration)
    registry::add_keys(Registration);
}

}  // namespace

Differences upgrade_keeps_custom_folder(const Example &e, const Product &older, const std::wstring &newer) {
  Differences differences;
  if (!install(HERE, e, older, differences))
    return differences;
  put_registration(e, older.scope);
  const Run run = run_line(HERE, e.before + quoted(e.package(newer)) + e.after + older.switches, differences, "the upgrade");
  if (run.failure.empty())
    CHECK_EQ(differences, ExitCode{0}, ExitCode{run.exit_code}, "the upgrade's exit code");
  const Product upgraded{newer, older.scope, older.switches, older.folder};
  const std::wstring exe = older.folder + L"\\vdtunreg.exe";
  if (!exists(exe))
    DIFFER(differences, "no " + narrow(exe) + " after the upgrade: the upgrade moved the product out of the user's folder");
  if (exists(install_folder(older.scope)))
    DIFFER(differences, "the upgrade made " + narrow(install_folder(older.scope)) + ", the default folder");
  const auto entries = entries_of(e, upgraded);
  CHECK_EQ(differences, std::size_t{1}, entries.size(), "uninstall entries of the upgrade");
  if (entries.size() == 1)
    CHECK_EQ(differences, std::string("1.1.0"), entries[0].value("DisplayVersion"), "the upgrade's version");
  if (e.kind == Kind::msi && !entries_of(e, older).empty())
    DIFFER(differences, "the older version is still installed after the upgrade");
  if (e.kind == Kind::msi && machine.on_wine) {
    // Wine leaves UPGRADINGPRODUCTCODE unset, so its removal of the older
    // version ran vdtunreg.exe, which Windows skips (the package's tables
    // show it): the registration is put back as Windows keeps it.
    put_registration(e, older.scope);
  } else {
    expect_keys(HERE, Registration, differences, "after the upgrade");
    if (older.scope == Half::user)
      expect_keys(HERE, Registration, differences, "after the upgrade", Half::user);
  }
  expect_removed(HERE, e, remove_product(HERE, e, differences, false, upgraded), differences, upgraded);
  if (older.scope == Half::user)
    expect_keys_as_in(HERE, "both_halves_full", differences, "after the removal");
  else
    expect_keys(HERE, {}, differences, "after the removal");
  return differences;
}

namespace {

// The installed vdtunreg.exe deleted (as antivirus quarantines it), and
// the product removed silently: the removal completes, and leaves neither
// its entry nor its folder.  Wine's Windows Installer goes on past an exe
// action whose file is missing, checked or not: there the package's
// tables show that its actions ignore their result
// (installer.MsiTables.Kit/<package>).
Differences removes_the_product_without_vdtunreg(const Example &e) {
  Differences differences;
  if (!install(HERE, e, {}, differences))
    return differences;
  if (!DeleteFileW(installed_exe().c_str()))
    return {placed(HERE, "cannot delete " + narrow(installed_exe()) + ": error " + std::to_string(GetLastError()))};
  expect_removed(HERE, e, remove_product(HERE, e, differences), differences);
  return differences;
}

Differences removes_the_registration(const Example &e, const Scenario &s) {
  Differences differences;
  if (!install(HERE, e, {}, differences))
    return differences;
  if (e.writes_registration)
    expect_keys(HERE, Registration, differences, "after the install");
  else
    registry::add_keys(Registration);  // as the product writes it
  registry::add_keys(s.added);
  if (s.removed_by_hand)
    registry::remove_all();
  expect_removed(HERE, e, remove_product(HERE, e, differences), differences);
  expect_keys(HERE, s.left, differences, "after the removal");
  return differences;
}

}  // namespace

Differences recorded_starts(const Example &e, const Product &recorder, size_t starts) {
  Differences differences;
  if (!CopyFileW(kit_file(RecorderFile).c_str(), PlantedProgram.c_str(), TRUE))
    throw NotSetUp{"cannot plant " + narrow(PlantedProgram) + ": error " + std::to_string(GetLastError()), HERE};
  if (!install(HERE, e, recorder, differences))
    return differences;
  const Run removal = remove_product(HERE, e, differences, false, recorder);
  CHECK_EQ(differences, ExitCode{0}, ExitCode{removal.exit_code}, "the removal's exit code");
  // Four lines a start.
  const auto lines = lines_of(read_text(RecordFile));
  if (lines.size() != 4 * starts) {
    CHECK_EQ(differences, 4 * starts, lines.size(), "lines that the recorder wrote, " + shown(lines));
    return differences;
  }
  const std::string exe = narrow(folder_of(recorder) + L"\\vdtunreg.exe");
  const bool wine_shows_no_flags = e.hidden == Hidden::SeenExceptOn32BitWine && machine.on_wine && !machine.windows_64;
  const std::string finished = "finished, beside it:" + (e.beside.empty() ? "" : " " + e.beside);
  for (size_t at = 0; at < lines.size(); at += 4) {
    const Context start("start " + std::to_string(at / 4 + 1) + " of " + std::to_string(starts));
    CHECK_EQ(differences, "started " + exe, lines[at], "what started (C:\\Program.exe in its place?)");
    // Windows Installer may put a space after the quoted path.
    std::string line = lines[at + 1];
    line.erase(line.find_last_not_of(' ') + 1);
    CHECK_EQ(differences, "command line \"" + exe + "\"", line, "its command line, the quoted path alone");
    // STARTF_USESHOWWINDOW, with SW_HIDE.
    unsigned long flags = 0;
    unsigned show = 1;
    if (e.hidden != Hidden::NotChecked)
      CHECK_WINE_DIFFERS(differences, wine_shows_no_flags,
                         std::sscanf(lines[at + 2].c_str(), "startup flags 0x%lx show %u", &flags, &show) == 2 &&
                             (flags & STARTF_USESHOWWINDOW) && show == SW_HIDE,
                         "[" + lines[at + 2] + "]: not started hidden");
    CHECK_EQ(differences, finished, lines[at + 3], "how it ended (did the uninstaller wait for it?)");
  }
  return differences;
}

std::vector<Test> shared_tests(const Example &e) {
  std::vector<Test> tests;
  for (const Scenario &s : Scenarios)
    tests.push_back({e.group, s.name, [&e, &s] { return removes_the_registration(e, s); }});
  tests.push_back({e.group, "start_quoted_hidden_waited_for",
                   [&e] { return recorded_starts(e, {kit_names::Recorder, Half::machine, L"", L""}, e.starts); }});
  tests.push_back({e.group, "custom_folder", [&e] { return removes_it_from_a_custom_folder(e); }});
  tests.push_back({e.group, "upgrade_keeps_custom_folder", [&e] {
                     return upgrade_keeps_custom_folder(e, {kit_names::Vdtunreg, Half::machine, L"", CustomFolder},
                                                        kit_names::Upgrade);
                   }});
  tests.push_back({e.group, "vdtunreg_missing", [&e] { return removes_the_product_without_vdtunreg(e); }});
  return tests;
}

}  // namespace installer
