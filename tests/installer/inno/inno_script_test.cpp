// The Inno Setup script that the kit was built from, with its include, for
// the per-user mode that Wine cannot run (inno_script.cpp); and the check
// fails a copy of the script or of the include with one fault put in,
// naming it.
#include "inno_script.h"

#include "checks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

InnoFile script() {
  auto path = checks::setting("VDTUNREG_INNO_SCRIPT");
  return {path, checks::read_file(path)};
}

InnoFile include() {
  auto path = checks::setting("VDTUNREG_INNO_INCLUDE");
  return {path, checks::read_file(path)};
}

TEST(InnoScript, PerUserMode) {
  auto failures = inno_script_failures(script(), include());
  EXPECT_TRUE(failures.empty()) << "the Inno Setup script:" << checks::listed(failures);
}

// The script, or the include it includes, with each FROM replaced by TO:
// the check must fail it saying SAID.
struct Fault {
  const char *name;
  bool in_include;
  std::string from;
  std::string to;
  std::string said;
};

const std::string flags = "Flags: runhidden skipifdoesntexist";
const std::string run = "Filename: \"{app}\\vdtunreg.exe\"; " + flags + "; RunOnceId: \"RemoveMachineVdtRegistration\"";

const Fault faults[] = {
  {"one_run_for_all_users", true, run + "; Check: IsAdminInstallMode\n", "",
   "vdtunreg.exe 1 times in either mode and 0 more for all users"},
  {"two_runs_for_the_current_user", true, run + "; Check: IsAdminInstallMode", run,
   "vdtunreg.exe 2 times in either mode and 0 more for all users"},
  {"second_run_shares_the_run_once_id", true, "RunOnceId: \"RemoveMachineVdtRegistration\"",
   "RunOnceId: \"RemoveVdtRegistration\"", "no RunOnceId of its own"},
  {"second_run_shown", true, run,
   "Filename: \"{app}\\vdtunreg.exe\"; Flags: skipifdoesntexist; RunOnceId: \"RemoveMachineVdtRegistration\"",
   "not runhidden"},
  {"missing_file_warns", true, run,
   "Filename: \"{app}\\vdtunreg.exe\"; Flags: runhidden; RunOnceId: \"RemoveMachineVdtRegistration\"",
   "not skipifdoesntexist"},
  {"not_waited_for", true, flags + "; RunOnceId: \"RemoveVdtRegistration\"",
   flags + " nowait; RunOnceId: \"RemoveVdtRegistration\"", "nowait: the uninstaller does not wait"},
  {"waited_for_until_idle", true, flags + "; RunOnceId: \"RemoveVdtRegistration\"",
   flags + " waituntilidle; RunOnceId: \"RemoveVdtRegistration\"", "waituntilidle: the uninstaller does not wait"},
  {"started_by_the_shell", true, run,
   "Filename: \"{app}\\vdtunreg.exe\"; " + flags + " shellexec; RunOnceId: \"RemoveMachineVdtRegistration\"",
   "shellexec: the uninstaller does not wait"},
  {"explorer_not_told", true, "ChangesAssociations=yes", "ChangesAssociations=no",
   "ChangesAssociations is [no], not yes"},
  {"include_left_out", false, "#include \"..\\..\\include\\vdtunreg.iss\"", "",
   "the script does not use the include"},
  {"upgrade_moves_the_folder", false, "DisableProgramGroupPage=yes",
   "DisableProgramGroupPage=yes\nUsePreviousAppDir=no", "UsePreviousAppDir is [no]"},
};

// A case shows by its name.
void PrintTo(const Fault &fault, std::ostream *out) { *out << fault.name; }

class Mutant : public testing::TestWithParam<Fault> {};

TEST_P(Mutant, Fails) {
  const auto &fault = GetParam();
  auto mutated_script = script();
  auto mutated_include = include();
  auto &changed = fault.in_include ? mutated_include : mutated_script;
  auto at = changed.text.find(fault.from);
  ASSERT_NE(at, std::string::npos) << changed.path << " has no [" << fault.from << "] to change";
  for (; at != std::string::npos; at = changed.text.find(fault.from, at + fault.to.size()))
    changed.text.replace(at, fault.from.size(), fault.to);

  auto failures = inno_script_failures(mutated_script, mutated_include);
  bool said = false;
  for (const auto &failure : failures)
    said = said || failure.find(fault.said) != std::string::npos;
  EXPECT_TRUE(said) << "the check did not fail " << fault.name << " saying [" << fault.said
                    << "]; it said:" << checks::listed(failures);
}

INSTANTIATE_TEST_SUITE_P(InnoScript, Mutant, testing::ValuesIn(faults),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
