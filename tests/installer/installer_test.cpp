// The installer examples, built around the real vdtunreg.exe, installed to
// their own default folders under Program Files and removed under Wine as an
// installer author's users would: silently, the uninstaller started from
// Windows with the command line it registered for Settings, Apps (by
// run_uninstaller.exe), and the registration found afterwards by the
// prefix's own reg.exe.  Packages with a recorder in vdtunreg.exe's place
// show how each uninstaller starts it.
#include "removal_cases.h"
#include "wine_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace removal;

const std::vector<std::string> registration = {Ext, Class, Shell, Open, Command};
const std::vector<std::string> print_verb = {Shell + "\\print", Shell + "\\print\\command"};
const std::string DisplayName = "Vardelmont";

std::string built(const std::string &name) { return windows_path(fs::path(BUILT) / name); }

std::string read_text(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a Windows program's text, without their CR LF.
std::vector<std::string> lines_of(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// All three examples are 32-bit installers: on 64-bit Windows they install
// under "Program Files (x86)".
std::string program_files() { return wine_arch() == "win64" ? "Program Files (x86)" : "Program Files"; }
fs::path install_folder(const WinePrefix &wine) { return wine.drive_c() / program_files() / "Vardelmont"; }
std::string installed_exe() { return "C:\\" + program_files() + "\\Vardelmont\\vdtunreg.exe"; }

// Removes the product as Windows does: run_uninstaller.exe starts the
// command line registered for it, and waits for all it starts.  MORE is
// what Windows adds (for a Windows Installer product, /qn).
struct Uninstalled {
  std::string command_line;  // as started
  std::string exit_code;     // the uninstaller's own, in full: "0x00000000"
  Outcome run;
};

Uninstalled uninstall(WinePrefix &wine, const std::vector<std::string> &more = {}) {
  std::vector<std::string> command = {windows_path(RUN_UNINSTALLER_EXE), DisplayName};
  command.insert(command.end(), more.begin(), more.end());
  Uninstalled result{"", "", wine.run_program(command)};
  std::smatch match;
  if (std::regex_search(result.run.out, match, std::regex("command line ([^\r\n]*)")))
    result.command_line = match[1];
  if (std::regex_search(result.run.out, match, std::regex("exit code (0x[0-9a-f]{8})")))
    result.exit_code = match[1];
  return result;
}

// The Apps & features entries named Vardelmont, in both registry views:
// each entry's values, as name=data.
std::vector<std::vector<std::string>> uninstall_entries(WinePrefix &wine) {
  std::vector<std::vector<std::string>> entries;
  // 64-bit Windows keeps the entries of 32-bit installers apart.
  std::vector<std::vector<std::string>> views = {{}};
  if (wine_arch() == "win64")
    views = {{"/reg:64"}, {"/reg:32"}};
  for (const auto &view : views) {
    std::vector<std::string> command = {"reg", "query",
                                        "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "/s"};
    command.insert(command.end(), view.begin(), view.end());
    const Outcome query = wine.run_system_tool(command);
    std::vector<std::string> entry;
    auto finish = [&] {
      for (const auto &value : entry)
        if (value == "DisplayName=" + DisplayName) {
          entries.push_back(entry);
          break;
        }
      entry.clear();
    };
    static const std::regex value_line("^    (\\S+)    REG_\\w+    ?(.*)$");
    for (const std::string &line : lines_of(query.out)) {
      std::smatch match;
      if (line.rfind("HKEY_", 0) == 0)
        finish();
      else if (std::regex_match(line, match, value_line))
        entry.push_back(match[1].str() + "=" + match[2].str());
    }
    finish();
  }
  return entries;
}

// What the recorder in vdtunreg.exe's place wrote of each start.
std::vector<std::string> recorded(const WinePrefix &wine) {
  return lines_of(read_text(wine.drive_c() / "vdtunreg-record.txt"));
}

// Puts a recorder at C:\Program.exe: Windows runs it for an unquoted
// "C:\Program Files\..." command line.
void plant_program_exe(const WinePrefix &wine) { fs::copy_file(RECORDER_EXE, wine.drive_c() / "Program.exe"); }

// The recorder was started once, as the installed vdtunreg.exe, by its
// quoted path, and had finished while BESIDE (the uninstaller's own files)
// were still there; HIDDEN: with its window hidden.
void expect_started_by_quoted_path(const WinePrefix &wine, bool hidden, const std::string &beside) {
  std::vector<std::string> expected = {
      "started " + installed_exe(),
      "command line \"" + installed_exe() + "\"",
  };
  const std::vector<std::string> lines = recorded(wine);
  ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0], expected[0]) << "C:\\Program.exe started in its place?";
  EXPECT_EQ(lines[1], expected[1]);
  if (hidden) {  // STARTF_USESHOWWINDOW, with SW_HIDE
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("startup flags 0x[0-9a-f]*[13579bdf] show 0"))) << lines[2];
  }
  EXPECT_EQ(lines[3], "finished, beside it:" + (beside.empty() ? "" : " " + beside))
      << "the uninstaller did not wait for it";
}

// The three examples, and how each is installed and removed.
enum class HiddenStart { Seen, SeenIn64BitOnly, NotSeen };

struct Example {
  std::string name;
  // Installs the example built around PROGRAM (vdtunreg, recorder, ...).
  Outcome (*install)(WinePrefix &wine, const std::string &program);
  bool writes_registration;                // or the product writes it, outside the package
  std::vector<std::string> uninstall_more; // what Windows adds to the registered command line
  HiddenStart hidden;                      // how the recorder sees its window hidden
  std::string beside;                      // the uninstaller's files beside vdtunreg.exe while it runs
};

void PrintTo(const Example &e, std::ostream *os) { *os << e.name; }

std::string package(const std::string &name) { return built("msi-" + name + "\\vardelmont.msi"); }

const Example examples[] = {
    // NSIS: the installer writes the registration and an Apps & features
    // entry, and the uninstaller runs vdtunreg.exe before it removes the
    // files.  In a 32-bit prefix nsExec starts it through a console stub of
    // its own, whose window is the hidden one; vdtunreg.exe itself is then
    // started without flags, as ExecWait would start it, so its own start
    // shows nothing either way there.
    {"nsis",
     [](WinePrefix &wine, const std::string &program) {
       return wine.run_program({built("nsis-" + program + "-setup.exe"), "/S"});
     },
     true, {}, HiddenStart::SeenIn64BitOnly, "uninstall.exe"},
    // Windows Installer: the package installs vdtunreg.exe and runs it on
    // removal; the registration is the product's, written outside the
    // package.  Windows Installer runs a deferred, not impersonated action
    // from its service, out of the user's sight; Wine starts it as any
    // program, so how its window shows is not checked here.
    {"msi",
     [](WinePrefix &wine, const std::string &program) {
       return wine.run_system_tool({"msiexec", "/i", package(program), "/qn"});
     },
     false, {"/qn"}, HiddenStart::NotSeen, ""},
    // Inno Setup: the installer writes the registration in [Registry], and
    // the uninstaller runs vdtunreg.exe from [UninstallRun] before it
    // removes the files.
    {"inno",
     [](WinePrefix &wine, const std::string &program) {
       return wine.run_program({built("inno-" + program + "-setup.exe"), "/VERYSILENT", "/SUPPRESSMSGBOXES",
                                "/NORESTART"});
     },
     true, {}, HiddenStart::Seen, "unins000.dat unins000.exe"},
};

const Example &nsis = examples[0], &msi = examples[1];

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

class Removal : public testing::TestWithParam<std::tuple<Example, Scenario>> {};

TEST_P(Removal, RemovesTheRegistration) {
  const auto &[example, s] = GetParam();
  WinePrefix wine;

  Outcome run = example.install(wine, "vdtunreg");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(fs::exists(install_folder(wine) / "vdtunreg.exe"));
  if (example.writes_registration)
    ASSERT_EQ(normalized(wine.keys_under({Ext, Class})), normalized(registration));
  else
    wine.add_keys(registration);  // as the product writes it

  wine.add_keys(s.added);
  if (s.removed_by_hand)
    wine.delete_keys({Ext, Class});

  const Uninstalled removal = uninstall(wine, example.uninstall_more);
  EXPECT_EQ(removal.exit_code, "0x00000000") << removal.run.out << removal.run.err;
  EXPECT_FALSE(fs::exists(install_folder(wine)));
  EXPECT_EQ(uninstall_entries(wine).size(), 0u);
  EXPECT_EQ(normalized(wine.keys_under({Ext, Class})), normalized(s.left));
}

INSTANTIATE_TEST_SUITE_P(Examples, Removal, testing::Combine(testing::ValuesIn(examples), testing::ValuesIn(scenarios)),
                         [](const auto &info) {
                           return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

// With a recorder in vdtunreg.exe's place, and another at C:\Program.exe.
class Start : public testing::TestWithParam<Example> {};

TEST_P(Start, IsQuotedHiddenAndWaitedFor) {
  const Example &example = GetParam();
  WinePrefix wine;
  plant_program_exe(wine);
  Outcome run = example.install(wine, "recorder");
  ASSERT_EQ(run.status, 0) << run.err;
  const Uninstalled removal = uninstall(wine, example.uninstall_more);
  EXPECT_EQ(removal.exit_code, "0x00000000") << removal.run.out << removal.run.err;
  const bool hidden = example.hidden == HiddenStart::Seen ||
                      (example.hidden == HiddenStart::SeenIn64BitOnly && wine_arch() == "win64");
  expect_started_by_quoted_path(wine, hidden, example.beside);
}

INSTANTIATE_TEST_SUITE_P(Examples, Start, testing::ValuesIn(examples),
                         [](const auto &info) { return info.param.name; });

// NSIS tells Windows of the product itself: an Apps & features entry, which
// goes with the removal, and Explorer's notice that associations changed,
// after the install and after the removal (Wine's relay trace shows each
// program's calls).  Its uninstaller records what it saw of vdtunreg.exe.
TEST(Nsis, TellsWindowsOfTheInstallAndTheRemoval) {
  WinePrefix wine;
  wine.trace_calls("shell32.SHChangeNotify");
  const std::regex notified("Call shell32\\.SHChangeNotify\\(08000000,00000000,00000000,00000000\\)");

  const Outcome install = nsis.install(wine, "vdtunreg");
  ASSERT_EQ(install.status, 0) << install.err;
  EXPECT_TRUE(std::regex_search(install.err, notified)) << "no SHChangeNotify(SHCNE_ASSOCCHANGED) on install";
  const std::string folder = "C:\\" + program_files() + "\\Vardelmont";
  const std::vector<std::vector<std::string>> entry = {{
      "DisplayName=Vardelmont",
      "DisplayVersion=1.0.0",
      "InstallLocation=" + folder,
      "NoModify=0x1",
      "NoRepair=0x1",
      "Publisher=Vardelmont",
      "QuietUninstallString=\"" + folder + "\\uninstall.exe\" /S",
      "UninstallString=\"" + folder + "\\uninstall.exe\"",
  }};
  EXPECT_EQ(uninstall_entries(wine), entry);

  const Uninstalled removal = uninstall(wine);
  EXPECT_EQ(removal.exit_code, "0x00000000") << removal.run.out << removal.run.err;
  EXPECT_TRUE(std::regex_search(removal.run.err, notified)) << "no SHChangeNotify(SHCNE_ASSOCCHANGED) on removal";
  EXPECT_EQ(uninstall_entries(wine), decltype(entry){});
  EXPECT_EQ(read_text(wine.drive_c() / NSIS_RECORD_NAME), "exit status 0\r\noutput []\r\n");
}

// The custom action is checked: a program in its place that exits non-zero
// fails the removal (1603 on Windows, 1627 under Wine), and Windows
// Installer puts the package back.  So vdtunreg.exe's exit status of 0,
// whatever the registry answered, is what lets a removal complete.
TEST(Msi, RemovalFailsWhenTheProgramExitsNonZero) {
  WinePrefix wine;
  Outcome run = msi.install(wine, "exit_1");
  ASSERT_EQ(run.status, 0) << run.err;
  wine.add_keys(registration);

  const Uninstalled removal = uninstall(wine, {"/qn"});
  EXPECT_NE(removal.exit_code, "0x00000000") << removal.run.out << removal.run.err;
  EXPECT_NE(removal.exit_code, "") << removal.run.out << removal.run.err;
  EXPECT_TRUE(fs::exists(install_folder(wine) / "vdtunreg.exe"));
  EXPECT_EQ(normalized(wine.keys_under({Ext, Class})), normalized(registration));
}

// A repair and a modify leave the product installed: vdtunreg.exe must not
// run, and the registration stays.
TEST(Msi, RepairAndModifyKeepTheRegistration) {
  WinePrefix wine;
  Outcome run = msi.install(wine, "vdtunreg");
  ASSERT_EQ(run.status, 0) << run.err;
  wine.add_keys(registration);

  const struct {
    const char *name;
    std::vector<std::string> properties;
  } changes[] = {
      {"repair", {"REINSTALL=ALL", "REINSTALLMODE=vomus"}},
      {"modify", {"ADDLOCAL=ALL"}},
  };
  for (const auto &change : changes) {
    std::vector<std::string> command = {"msiexec", "/i", package("vdtunreg")};
    command.insert(command.end(), change.properties.begin(), change.properties.end());
    command.push_back("/qn");
    run = wine.run_system_tool(command);
    EXPECT_EQ(run.status, 0) << change.name << ": " << run.err;
    EXPECT_TRUE(fs::exists(install_folder(wine) / "vdtunreg.exe")) << change.name;
    EXPECT_EQ(normalized(wine.keys_under({Ext, Class})), normalized(registration)) << change.name;
  }
}

// A newer version replaces the older: one product is left installed.  (On
// Windows the older one's removal does not run vdtunreg.exe, as Windows sets
// UPGRADINGPRODUCTCODE then; Wine does not, so the registration is not
// looked at here: the package's tables show it, in installer.msi-tables.)
TEST(Msi, UpgradeLeavesOneProduct) {
  WinePrefix wine;
  Outcome run = msi.install(wine, "vdtunreg");
  ASSERT_EQ(run.status, 0) << run.err;
  run = msi.install(wine, "newer");
  ASSERT_EQ(run.status, 0) << run.err;

  const auto entries = uninstall_entries(wine);
  ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(entries);
  EXPECT_NE(std::find(entries[0].begin(), entries[0].end(), "DisplayVersion=1.1.0"), entries[0].end())
      << testing::PrintToString(entries[0]);
  EXPECT_TRUE(fs::exists(install_folder(wine) / "vdtunreg.exe"));
}

}  // namespace
