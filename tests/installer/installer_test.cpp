// The installer examples, built around the real vdtunreg.exe, installed and
// removed under Wine as an installer author's users would: silently, and
// with the registration found afterwards by the prefix's own reg.exe.
#include "removal_cases.h"
#include "wine_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace removal;

const std::vector<std::string> registration = {Ext, Class, Shell, Open, Command};
const std::vector<std::string> print_verb = {Shell + "\\print", Shell + "\\print\\command"};

// What happens to the registration between install and removal.
struct Scenario {
  std::string name;
  std::vector<std::string> added;    // keys another program adds under the class
  bool removed_by_hand;              // the registration deleted before the removal
  std::vector<std::string> left;     // keys left after the removal
};

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

const Scenario scenarios[] = {
    {"registration_as_installed", {}, false, {}},
    {"foreign_verb_added", print_verb, false, {Class, Shell, print_verb[0], print_verb[1]}},
    {"registration_removed_by_hand", {}, true, {}},
};

std::string read_text(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// NSIS: the installer writes the registration itself, and the uninstaller
// runs vdtunreg.exe before it removes the files.
class Nsis : public testing::TestWithParam<Scenario> {};

TEST_P(Nsis, UninstallerRemovesTheRegistration) {
  const Scenario &s = GetParam();
  WinePrefix wine;
  const fs::path installed = wine.drive_c() / "Vardelmont";

  Outcome run = wine.run_program({windows_path(NSIS_SETUP), "/S", "/D=C:\\Vardelmont"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(fs::exists(installed / "vdtunreg.exe"));
  ASSERT_EQ(normalized(wine.keys_under({Ext, Class})), normalized(registration));

  wine.add_keys(s.added);
  if (s.removed_by_hand)
    wine.delete_keys({Ext, Class});

  // Started with _?= (unquoted, so the folder has no spaces), the
  // uninstaller runs from where it is and returns only when it is done.
  run = wine.run_program({"C:\\Vardelmont\\uninstall.exe", "/S", "_?=C:\\Vardelmont"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_text(wine.drive_c() / NSIS_RECORD_NAME), "exit status 0\r\noutput []\r\n");
  EXPECT_FALSE(fs::exists(installed / "vdtunreg.exe"));
  EXPECT_EQ(normalized(wine.keys_under({Ext, Class})), normalized(s.left));
}

INSTANTIATE_TEST_SUITE_P(Examples, Nsis, testing::ValuesIn(scenarios),
                         [](const auto &info) { return info.param.name; });

// Windows Installer: the package installs vdtunreg.exe and runs it on
// removal; the registration is the product's, written outside the package.
class Msi : public testing::TestWithParam<Scenario> {};

// A 32-bit package goes where a 32-bit program goes.
fs::path program_files(const WinePrefix &wine) {
  return wine.drive_c() / (wine_arch() == "win64" ? "Program Files (x86)" : "Program Files");
}

TEST_P(Msi, RemovalRemovesTheRegistration) {
  const Scenario &s = GetParam();
  WinePrefix wine;
  const fs::path installed = program_files(wine) / "Vardelmont";

  Outcome run = wine.run_system_tool({"msiexec", "/i", windows_path(MSI_PACKAGE), "/qn"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(fs::exists(installed / "vdtunreg.exe"));

  if (!s.removed_by_hand)
    wine.add_keys(registration);
  wine.add_keys(s.added);

  run = wine.run_system_tool({"msiexec", "/x", windows_path(MSI_PACKAGE), "/qn"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_EQ(normalized(wine.keys_under({Ext, Class})), normalized(s.left));
}

INSTANTIATE_TEST_SUITE_P(Examples, Msi, testing::ValuesIn(scenarios),
                         [](const auto &info) { return info.param.name; });

// The custom action is checked: a program in its place that exits non-zero
// fails the removal, and Windows Installer puts the package back.  So
// vdtunreg.exe's exit status of 0, whatever the registry answered, is what
// lets a removal complete.
TEST(Msi, RemovalFailsWhenTheProgramExitsNonZero) {
  WinePrefix wine;
  const fs::path installed = program_files(wine) / "Vardelmont";

  Outcome run = wine.run_system_tool({"msiexec", "/i", windows_path(MSI_PACKAGE_EXIT_1), "/qn"});
  ASSERT_EQ(run.status, 0) << run.err;
  wine.add_keys(registration);

  run = wine.run_system_tool({"msiexec", "/x", windows_path(MSI_PACKAGE_EXIT_1), "/qn"});
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(fs::exists(installed / "vdtunreg.exe"));
  EXPECT_EQ(normalized(wine.keys_under({Ext, Class})), normalized(registration));
}

}  // namespace
