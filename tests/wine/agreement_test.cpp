// The stand-in registry against Wine's: the program goes over every state
// that the registration's five keys can be in, once against each, and both
// must see the same RegDeleteKeyA answers and leave the same keys.  A
// difference is a fault of the stand-in or of the program.
#include "removal_cases.h"
#include "wine_prefix.h"

#include <gtest/gtest.h>
#include <registry_standin.h>

namespace {

using namespace removal;

struct State {
  std::string name;
  std::vector<std::string> keys;
};

void PrintTo(const State &state, std::ostream *os) { *os << state.name; }

// The class chain present down to each depth; ".vdt" absent, present, or
// holding a subkey; and at most one extra subkey, blocking one present
// level of the chain.
std::vector<State> every_state() {
  const std::string chain[] = {Class, Shell, Open, Command};
  const std::string level[] = {"class", "shell", "open", "command"};
  const std::string blocker[] = {Class + "\\DefaultIcon", Shell + "\\print", Open + "\\ddeexec",
                                 Command + "\\extra"};
  const std::pair<std::string, std::vector<std::string>> extension[] = {
      {"absent", {}}, {"present", {Ext}}, {"holding_shellnew", {Ext, Ext + "\\ShellNew"}}};

  std::vector<State> states;
  for (int depth = 0; depth <= 4; ++depth)
    for (const auto &[ext_name, ext_keys] : extension)
      for (int blocked = -1; blocked < depth; ++blocked) {
        State state{"chain_to_" + (depth ? level[depth - 1] : std::string("none")) + "_ext_" + ext_name, ext_keys};
        state.keys.insert(state.keys.end(), chain, chain + depth);
        if (blocked >= 0) {
          state.name += "_blocked_at_" + level[blocked];
          state.keys.push_back(blocker[blocked]);
        }
        states.push_back(state);
      }
  return states;
}

class StandInAgreesWithWine : public testing::TestWithParam<State> {};

TEST_P(StandInAgreesWithWine, SameAnswersSameKeysLeft) {
  const State &state = GetParam();

  EXPECT_EQ(run_against_standin(state.keys), 0);

  WinePrefix wine;
  wine.add_keys(state.keys);
  const Outcome run = wine.run_vdtunreg({}, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(deletions(run.err), standin::calls());
  EXPECT_EQ(normalized(wine.keys_under({Ext, Class})), normalized(standin::keys()));
}

INSTANTIATE_TEST_SUITE_P(EveryState, StandInAgreesWithWine, testing::ValuesIn(every_state()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
