// The Inno Setup example's own cases: its two modes, for all users and for
// the current user, each where its switch says, and both installed at once.
#include "installer.h"

namespace installer {

using namespace conformance;

namespace {

const Product ForAllUsers{kit_names::Vdtunreg, Half::machine, L" /ALLUSERS", L""};
const Product ForCurrentUser{kit_names::Vdtunreg, Half::user, L" /CURRENTUSER", L""};

// In per-user mode Inno Setup's {autopf} is the known folder
// FOLDERID_UserProgramFiles, which Wine 8 does not have: Setup stops
// there.  InnoScript.PerUserMode (tests/installer/inno) reads the
// script's per-user settings instead.
void per_user_mode_runs_here() {
  if (machine.on_wine)
    throw NotRun{"Wine has no FOLDERID_UserProgramFiles, which Inno Setup's per-user {autopf} needs; "
                 "only Windows shows the per-user mode"};
}

// Installed as the switch says: the registration in that half only, the
// entry and the files of that scope.
bool installs_where_it_says(const Product &product, Differences &differences) {
  if (!install(HERE, example(Kind::inno), product, differences))
    return false;
  const bool for_user = product.scope == Half::user;
  expect_keys(HERE, for_user ? std::vector<std::string>{} : Registration, differences, "after the install");
  expect_keys(HERE, for_user ? Registration : std::vector<std::string>{}, differences, "after the install", Half::user);
  return differences.empty();
}

// /ALLUSERS, as the default is: the machine's half, Program Files, the
// machine's entry; and the removal takes the registration.
Differences for_all_users() {
  Differences differences;
  if (!installs_where_it_says(ForAllUsers, differences))
    return differences;
  expect_removed(HERE, example(Kind::inno), remove_product(HERE, example(Kind::inno), differences), differences);
  expect_keys(HERE, {}, differences, "after the removal");
  return differences;
}

// /CURRENTUSER: the user's half, their Programs folder, their entry; the
// removal, unelevated, leaves the machine's half untouched.  On a Windows
// that merges the class root the user's keys go; under Wine, whose class
// root is the machine's half alone, they stay as they were.
Differences for_the_current_user() {
  per_user_mode_runs_here();
  Differences differences;
  if (!installs_where_it_says(ForCurrentUser, differences))
    return differences;
  expect_removed(HERE, example(Kind::inno), remove_product(HERE, example(Kind::inno), differences, false, ForCurrentUser), differences,
                 ForCurrentUser);
  expect_keys_as_in(HERE, "user_half_only", differences, "after the removal");
  return differences;
}

// For the current user the uninstaller starts vdtunreg.exe once, not twice
// as for all users: the machine's half is not the user's to remove.
Differences current_user_starts_once() {
  per_user_mode_runs_here();
  return recorded_starts(example(Kind::inno), {kit_names::Recorder, Half::user, L" /CURRENTUSER", L""}, 1);
}

// Installed for all users and for the current user at once, so that both
// halves hold the registration; removed per user first, then for all
// users.
Differences both_installs() {
  per_user_mode_runs_here();
  const Example &e = example(Kind::inno);
  Differences differences;
  if (!installs_where_it_says(ForAllUsers, differences) || !install(HERE, e, ForCurrentUser, differences))
    return differences;
  expect_keys(HERE, Registration, differences, "after both installs");
  expect_keys(HERE, Registration, differences, "after both installs", Half::user);
  remove_both_installs(HERE, e, ForAllUsers, ForCurrentUser, differences);
  return differences;
}

}  // namespace

std::vector<Test> inno_tests() {
  std::vector<Test> tests = {
      {"inno", "for_all_users", for_all_users},
      {"inno", "for_the_current_user", for_the_current_user},
      {"inno", "current_user_start_once", current_user_starts_once},
      {"inno", "both_installs", both_installs},
      {"inno", "post_check_logged", [] { return post_check_logged(example(Kind::inno)); }},
  };
  for (const Test &t : own_removal_tests(Kind::inno))
    tests.push_back(t);
  return tests;
}

}  // namespace installer
