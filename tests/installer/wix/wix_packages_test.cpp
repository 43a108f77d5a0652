// What CI's build of the WiX 4 sources (kit/packages/wix_packages.cmake)
// hands `wix build`, which runs on Windows only: the build is run here
// with the stand-in (wix_stand_in.cpp) as `wix`, over the Windows build's
// programs, and must build every package; and the stand-in fails a source
// with one fault put in, built by kit/packages/build_msi.cmake as CI's is,
// naming the fault.
#include "checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string failing = VDTUNREG_KIT_FAILS_LATER;
const std::string fails_later = failing + ".exe";
const std::string fails_later_action = VDTUNREG_KIT_FAILS_LATER_ACTION;

TEST(WixPackages, BuiltWithTheStandIn) {
  auto work = checks::fresh_folder("wix-packages");
  fs::path built = checks::setting("VDTUNREG_WINDOWS_BUILD");
  fs::create_directory(work / "kit");
  // The script is given one folder as KIT, so the programs are laid flat in it: kit/recorder.exe
  // of the build becomes recorder.exe there. The folder is made first because copy_file creates
  // none.
  for (const char *program : {"vdtunreg.exe", "kit/recorder.exe", "kit/exit_1.exe"})
    fs::copy_file(built / program, work / "kit" / fs::path(program).filename());
  // CMake wants the -D definitions ahead of -P, or the script would not see them.
  auto build = checks::run({checks::setting("VDTUNREG_CMAKE"), "-DWIX=" + checks::setting("VDTUNREG_WIX_STAND_IN"),
                            "-DKIT=" + (work / "kit").string(), "-DOUTPUT=" + (work / "packages").string(), "-P",
                            checks::setting("VDTUNREG_KIT_PACKAGES") + "/wix_packages.cmake"});
  ASSERT_EQ(build.status, 0) << "wix_packages.cmake, with the stand-in as wix, failed:\n" << build.text;
  // The names are one string separated by white space, which the stream splits. EXPECT lets the
  // loop go on, so every missing package is reported.
  std::istringstream names(VDTUNREG_MSI_PACKAGE_NAMES);
  for (std::string name; names >> name;)
    EXPECT_TRUE(fs::exists(work / "packages" / ("msi-" + name + ".msi")))
      << "wix_packages.cmake did not build msi-" << name << ".msi:\n" << build.text;
}

// The source of the package whose removal fails later, as build_msi.cmake
// writes it for WiX beside its payload, with FROM replaced by TO, or the
// file REMOVED taken from beside it: the stand-in must fail it saying SAID,
// and where NAMES_LINE, naming the line of the change.
struct Fault {
  const char *name;
  // Where this is empty the source is left as it was built, and the fault is the removed file
  // alone. Only the first occurrence is replaced.
  std::string from;
  std::string to;
  std::string removed;
  std::string said;
  // Can be true only where from is set, since the line number is worked out while making that
  // change.
  bool names_line;
};

const Fault faults[] = {
  {"not_well_formed", "<MediaTemplate EmbedCab=\"yes\"/>", "<MediaTemplate EmbedCab=yes/>", "",
   "is not well-formed XML", true},
  {"not_in_the_v4_schema", "xmlns=\"http://wixtoolset.org/schemas/v4/wxs\"",
   "xmlns=\"http://schemas.microsoft.com/wix/2006/wi\"", "", "is not in the v4 schema", false},
  {"payload_not_beside", "", "", "vdtunreg.exe", "vdtunreg.wxi names vdtunreg.exe", false},
  {"failing_program_not_beside", "", "", fails_later, "msi-" + failing + ".wxs names " + fails_later, false},
  {"include_not_on_the_path", "<?include vdtunreg.wxi ?>", "<?include vdtunreg-v4.wxi ?>", "",
   "includes vdtunreg-v4.wxi, which is not on the include path", true},
  {"no_failing_component", "<Component Id=\"fails_later\"", "<Component Id=\"fails_later_exe\"", "",
   "has no <Component Id=\"fails_later\"", false},
  {"failing_component_in_no_feature", "<ComponentRef Id=\"fails_later\"/>", "", "",
   "has no <ComponentRef Id=\"fails_later\"/> in the Feature", false},
  {"failing_step_after_remove_files", "Sequence=\"3490\"", "Sequence=\"3510\"", "",
   "has no <Custom Action=\"" + fails_later_action + "\" Sequence=\"3490\"", false},
  {"failing_action_runs_another_file", "FileRef=\"fails_later.exe\"", "FileRef=\"vdtunreg.exe\"", "",
   "has no <CustomAction Id=\"" + fails_later_action + "\" FileRef=\"fails_later.exe\"", false},
};

// A case shows by its name.
void PrintTo(const Fault &fault, std::ostream *out) { *out << fault.name; }

class StandInMutant : public testing::TestWithParam<Fault> {};

// Works in two runs: the right source must build first, which shows that the failure of the second
// run comes from the fault and not from the setup.
TEST_P(StandInMutant, Fails) {
  const auto &fault = GetParam();
  auto folder = checks::fresh_folder(std::string("wix-stand-in-") + fault.name);
  auto stand_in = checks::setting("VDTUNREG_WIX_STAND_IN");
  auto includes = checks::setting("VDTUNREG_INCLUDES");
  auto package = folder / ("msi-" + failing + ".msi");
  // Has to be the path where build_msi.cmake writes its source, beside the payload, as the change
  // below is made in that file.
  auto source = folder / ("msi-" + failing + ".wxs");
  // Both programs are empty files, and the right source must build with them all the same. Two of
  // the rows take one away again.
  checks::write_file(folder / "vdtunreg.exe", "");
  checks::write_file(folder / fails_later, "");
  auto built = checks::run({checks::setting("VDTUNREG_CMAKE"), "-DWIX=" + stand_in,
                            "-DWXS=" + checks::setting("VDTUNREG_WIX_EXAMPLES") + "/vardelmont.wxs",
                            "-DPAYLOAD=" + (folder / "vdtunreg.exe").string(), "-DOUTPUT=" + package.string(),
                            "-DNAME=" + failing, "-DVERSION=1.0.0", "-DFAILS_LATER=" + fails_later,
                            "-DINCLUDE_DIR=" + includes, "-P",
                            checks::setting("VDTUNREG_KIT_PACKAGES") + "/build_msi.cmake"});
  ASSERT_EQ(built.status, 0) << "build_msi.cmake, with the stand-in as wix, failed the right source:\n" << built.text;

  auto text = checks::read_file(source);
  std::string line;
  if (!fault.from.empty()) {
    auto at = text.find(fault.from);
    // Stops a row whose text is no longer in the source. Without this, replace would throw at
    // npos.
    ASSERT_NE(at, std::string::npos) << source.string() << " has no [" << fault.from << "] to change";
    line = std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
    text.replace(at, fault.from.size(), fault.to);
    checks::write_file(source, text);
  }
  if (!fault.removed.empty())
    fs::remove(folder / fault.removed);
  // The right build has left its package here. It must go, or the last check would find it and
  // blame the faulty run.
  fs::remove(package);

  auto wix = checks::run({stand_in, "build", "-arch", "x86", "-ext", "WixToolset.Util.wixext", "-includepath", includes,
                          "-bindpath", folder.string(), "-o", package.string(), source.string()},
                         folder);
  EXPECT_EQ(wix.status, 1) << wix.text;
  EXPECT_NE(wix.text.find(fault.said), std::string::npos)
    << "the stand-in did not fail " << fault.name << " saying [" << fault.said << "]:\n" << wix.text;
  if (fault.names_line) {
    // The colons on both sides make the number exact: ":12:" is not found in ":120:".
    EXPECT_NE(wix.text.find(source.string() + ":" + line + ":"), std::string::npos)
      << "the stand-in did not name line " << line << " of " << source.string() << ":\n" << wix.text;
  }
  EXPECT_FALSE(fs::exists(package)) << "the stand-in wrote a package of " << fault.name;
}

INSTANTIATE_TEST_SUITE_P(WixPackages, StandInMutant, testing::ValuesIn(faults),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
