// The WiX 4 and later sources of the examples, which only CI on Windows
// builds: well-formed, and agreeing with the WiX 3 sources that the kit is
// built from (wix_sources.cpp); and the check fails a copy of the examples
// and includes with one fault put in, naming it.
#include "wix_sources.h"

#include "checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both suites draw on this list: Example makes a test of each name, and each Mutant runs the check
// over the whole list. A name added here needs both its .wxs and its -wix3.wxs among the examples.
const char *const examples[] = {"vardelmont", "vardelmont-peruser"};

// GoogleTest takes no hyphen in the name of a parameterised case, so vardelmont-peruser becomes
// vardelmont_peruser. Names must stay distinct after the change, as duplicates are refused too.
std::string test_name(std::string name) {
  for (auto &c : name)
    if (c == '-')
      c = '_';
  return name;
}

class Example : public testing::TestWithParam<const char *> {};

TEST_P(Example, Agrees) {
  // The real folders are checked in place; only the Mutant cases work on copies.
  auto failures = wix_source_failures(checks::setting("VDTUNREG_WIX_EXAMPLES"), checks::setting("VDTUNREG_INCLUDES"),
                                      GetParam());
  EXPECT_TRUE(failures.empty()) << "the WiX sources of " << GetParam() << ":" << checks::listed(failures);
}

INSTANTIATE_TEST_SUITE_P(WixSources, Example, testing::ValuesIn(examples),
                         [](const auto &info) { return test_name(info.param); });

// A copy of examples/wix and include/ with FROM replaced by TO in FILE
// ("examples/..." or "include/..."), which the check must fail saying
// SAID; and, where NAMES_LINE, naming the file and the line of the change.
struct Fault {
  // Serves unchanged as the case's test name and in its folder's name, so it must be unique and
  // keep to letters, digits and underscores; it doesn't pass through test_name.
  const char *name;
  const char *file;
  // Must match the file to the letter, line breaks and indentation included, as if_left_open does
  // across two lines. Only the first match is replaced.
  std::string from;
  // Empty takes the text out, as in per_user_left_undefined.
  std::string to;
  // A part of one failure is enough, not its whole text.
  std::string said;
  bool names_line;
};

// Where a fault makes the two sources disagree, the text expected names the side that was changed:
// "only in WiX 3" for an edit to vdtunreg-wix3.wxi. In example_runs_it_itself the new element goes
// before the Feature, with the line break after it, so it stands on the very line that the test
// counts.
const Fault faults[] = {
  {"not_well_formed", "examples/vardelmont.wxs", "<MediaTemplate EmbedCab=\"yes\"/>",
   "<MediaTemplate EmbedCab=yes/>", "(not well-formed XML)", true},
  {"not_in_the_v4_schema", "examples/vardelmont.wxs", "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\">",
   "<Wix xmlns=\"http://wixtoolset.org/schemas/v3/wxs\">", "vardelmont.wxs is not in the v4 schema", false},
  {"wix3_include_in_the_v4_source", "examples/vardelmont-peruser.wxs", "<?include vdtunreg.wxi ?>",
   "<?include vdtunreg-wix3.wxi ?>", "vardelmont-peruser.wxs does not include vdtunreg.wxi", false},
  {"include_not_there", "examples/vardelmont.wxs", "<?include vdtunreg.wxi ?>", "<?include vdtunreg4.wxi ?>",
   "includes vdtunreg4.wxi, which is not in", true},
  {"example_runs_it_itself", "examples/vardelmont.wxs", "<Feature Id=",
   "<CustomAction Id=\"RemoveOwnRegistration\" BinaryRef=\"Wix4UtilCA_X86\" DllEntry=\"WixQuietExec\" "
   "Execute=\"deferred\" Return=\"ignore\"/>\n<Feature Id=",
   "runs vdtunreg.exe itself, not through vdtunreg.wxi", true},
  {"upgrade_after_install_validate", "examples/vardelmont.wxs", "Schedule=\"afterInstallInitialize\"",
   "Schedule=\"afterInstallValidate\"",
   "only in WiX 4: upgrade: MajorUpgrade Schedule [afterInstallValidate], not written out as afterInstallInitialize",
   false},
  {"guid_in_lower_case", "include/vdtunreg.wxi", "Guid=\"3F6D2B8E-5A71-4C0E-8E29-1D4B7C9A6F13\"",
   "Guid=\"3f6d2b8e-5a71-4c0e-8e29-1d4b7c9a6f13\"",
   "Guid=\"3f6d2b8e-5a71-4c0e-8e29-1d4b7c9a6f13\" is not a GUID in upper case", true},
  {"machine_run_impersonated", "include/vdtunreg.wxi", "Execute=\"deferred\" Impersonate=\"no\" Return=\"ignore\"",
   "Execute=\"deferred\" Impersonate=\"yes\" Return=\"ignore\"",
   "only in WiX 4: action RemoveVdtRegistration: Execute=deferred Impersonate=yes", false},
  {"command_line_set_in_the_ui_sequence", "include/vdtunreg.wxi",
   "Before=\"RemoveVdtRegistration\" Sequence=\"execute\"", "Before=\"RemoveVdtRegistration\" Sequence=\"ui\"",
   "only in WiX 4: runs RemoveVdtRegistration: WixQuietExec of [\"[INSTALLDIR]vdtunreg.exe\"], set in [ui]", false},
  {"if_left_open", "include/vdtunreg.wxi", "<?define VdtunregPerUser = no ?>\n  <?endif ?>",
   "<?define VdtunregPerUser = no ?>", "an <?if?> with no <?endif?>", false},
  {"user_run_later_in_wix3", "include/vdtunreg-wix3.wxi",
   "<Custom Action=\"RemoveUserVdtRegistration\" Sequence=\"3440\">",
   "<Custom Action=\"RemoveUserVdtRegistration\" Sequence=\"3445\">",
   "only in WiX 3: schedule RemoveUserVdtRegistration: 3445", false},
  {"search_secure_in_wix3", "include/vdtunreg-wix3.wxi", "<Property Id=\"VDT_INSTALLED_FOLDER\">",
   "<Property Id=\"VDT_INSTALLED_FOLDER\" Secure=\"yes\">",
   "only in WiX 3: search for VDT_INSTALLED_FOLDER: Secure=yes", false},
  {"per_user_left_undefined", "examples/vardelmont-peruser.wxs", "<?define VdtunregPerUser = yes ?>", "",
   "only in WiX 4: component VdtunregExe: 3F6D2B8E-5A71-4C0E-8E29-1D4B7C9A6F13", false},
  {"per_user_neither_yes_nor_no", "examples/vardelmont-peruser.wxs", "<?define VdtunregPerUser = yes ?>",
   "<?define VdtunregPerUser = maybe ?>", "<?error VdtunregPerUser is yes or no?>", false},
};

// A case shows by its name.
void PrintTo(const Fault &fault, std::ostream *out) { *out << fault.name; }

class Mutant : public testing::TestWithParam<Fault> {};

// The copy: examples/wix as examples, include/ as include.
fs::path copy_of_the_sources(const std::string &name) {
  // Each case has a folder of its own, so one fault can't show up in another case.
  auto folder = checks::fresh_folder("wix-sources-" + name);
  for (auto [from, to] : {std::pair{checks::setting("VDTUNREG_WIX_EXAMPLES"), "examples"},
                          std::pair{checks::setting("VDTUNREG_INCLUDES"), "include"}}) {
    // copy_file makes no folders, so this must come first. The names examples and include are the
    // ones that Fault::file starts with.
    fs::create_directory(folder / to);
    // Subfolders aren't entered, so a source or include kept in one would be missing from the
    // copy.
    for (const auto &entry : fs::directory_iterator(from))
      if (entry.path().extension() == ".wxs" || entry.path().extension() == ".wxi")
        fs::copy_file(entry.path(), folder / to / entry.path().filename());
  }
  return folder;
}

TEST_P(Mutant, Fails) {
  const auto &mutant = GetParam();
  auto folder = copy_of_the_sources(mutant.name);
  auto changed = folder / mutant.file;
  auto text = checks::read_file(changed);
  auto at = text.find(mutant.from);
  // Stops the case when the sources have been reworded and the table hasn't: the count and the
  // replacement below both need a real position.
  ASSERT_NE(at, std::string::npos) << mutant.file << " has no [" << mutant.from << "] to change";
  auto line = std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
  text.replace(at, mutant.from.size(), mutant.to);
  checks::write_file(changed, text);

  std::vector<std::string> failures;
  // Both examples are checked whichever file changed, since a fault in an include may show in just
  // one of them.
  for (const char *example : examples)
    for (auto &failure : wix_source_failures(folder / "examples", folder / "include", example))
      failures.push_back(failure);
  auto place = changed.string() + ":" + line + ":";
  bool said = false;
  // The words and the place must stand in the same failure; further failures beside it do no harm.
  for (const auto &failure : failures)
    said = said || (failure.find(mutant.said) != std::string::npos &&
                    (!mutant.names_line || failure.find(place) != std::string::npos));
  EXPECT_TRUE(said) << "the check did not fail " << mutant.name << " saying [" << mutant.said << "]"
                    << (mutant.names_line ? " at " + place : "") << "; it said:" << checks::listed(failures);
}

INSTANTIATE_TEST_SUITE_P(WixSources, Mutant, testing::ValuesIn(faults),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
