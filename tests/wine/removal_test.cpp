// vdtunreg.exe itself, under Wine and against Wine's registry: each case
// seeds a throwaway prefix with Wine's reg, runs the program as a process in
// an empty directory, and checks its exit status, its silence, the
// RegDeleteKeyA calls its own process made, that it left the directory as it
// found it, and the keys that Wine's reg finds left.
#include "removal_cases.h"
#include "wine_prefix.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace removal;

// The roots under which a case's keys, and the registration's, live.
std::vector<std::string> roots_of(const Case &c) {
  std::set<std::string> roots = {Ext, Class};
  for (const auto &key : c.keys)
    roots.insert(key.substr(0, key.find('\\')));
  return {roots.begin(), roots.end()};
}

void expect_run(const Case &c, const std::vector<std::string> &args) {
  WinePrefix wine;
  wine.add_keys(c.keys);
  if (!c.refused.empty())
    wine.deny_delete(c.refused);

  const Outcome run = wine.run_vdtunreg(args, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(program_output(run.err), "");
  EXPECT_EQ(run.files_left, std::vector<std::string>{});
  EXPECT_EQ(deletions(run.err), c.calls);
  EXPECT_EQ(normalized(wine.keys_under(roots_of(c))), normalized(c.left));
}

class WineRemoval : public testing::TestWithParam<Case> {};

TEST_P(WineRemoval, DeletesWhatItMustAndNoMore) { expect_run(GetParam(), {}); }

INSTANTIATE_TEST_SUITE_P(Registry, WineRemoval, testing::ValuesIn(cases), case_name);

// Whatever an installer or a person puts on the command line, the run is
// the one without arguments.
struct CommandLine {
  std::string name;
  std::vector<std::string> args;
};

void PrintTo(const CommandLine &command_line, std::ostream *os) { *os << command_line.name; }

const CommandLine command_lines[] = {
    {"help_switches", {"/?", "-h", "--help"}},
    {"uninstaller_switches", {"/u", "/S", "/quiet", "/norestart"}},
    {"key_names", {"HKCR\\.vdt", "Vardelmont.Document", "/keep"}},
    {"wildcards", {"*", "*.*", "?"}},
    {"quotes_and_spaces", {"\"", "\"quoted\"", "two words", "C:\\Program Files\\Vardelmont\\"}},
    {"empty_argument", {""}},
    {"non_ascii", {"Gr\xc3\xbc\xc3\x9f" "e", "\xe6\x96\x87\xe6\x9b\xb8"}},
    {"many_arguments", std::vector<std::string>(500, "arg")},
    {"very_long_argument", {std::string(30000, 'x')}},
};

class WineCommandLine : public testing::TestWithParam<CommandLine> {};

TEST_P(WineCommandLine, ChangesNothing) { expect_run(find_case("full_registration"), GetParam().args); }

INSTANTIATE_TEST_SUITE_P(Arguments, WineCommandLine, testing::ValuesIn(command_lines),
                         [](const auto &info) { return info.param.name; });

// Untraced, Wine writes nothing to either stream, so every byte there would
// be the program's.
TEST(WineSilence, WritesNothingOnEitherStream) {
  for (const char *name : {"full_registration", "nothing_registered"}) {
    SCOPED_TRACE(name);
    WinePrefix wine;
    wine.add_keys(find_case(name).keys);
    const Outcome run = wine.run_vdtunreg({"/?"}, false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.files_left, std::vector<std::string>{});
  }
}

}  // namespace

// Several uninstallers may run it at once.  Only one copy can delete each
// key, and the one that deletes "command" goes on to delete the rest, so
// every copy exits 0 and the registration is gone.
TEST(WineConcurrency, CopiesStartedTogetherAllSucceed) {
  WinePrefix wine;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    wine.add_keys(find_case("full_registration").keys);
    for (const Outcome &run : wine.run_vdtunreg_together(6)) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(wine.keys_under({Ext, Class}), std::vector<std::string>{});
  }
}
