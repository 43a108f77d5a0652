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
  std::vector<std::string> refused;
};

void PrintTo(const State &state, std::ostream *os) { *os << state.name; }

// The class chain present down to each depth; ".vdt" absent, present,
// holding a subkey, or refused; and at most one blocker at one present level
// of the chain: an extra subkey, or a refusal of the key's deletion.
std::vector<State> every_state() {
  const std::string chain[] = {Class, Shell, Open, Command};
  const std::string level[] = {"class", "shell", "open", "command"};
  const std::string subkey[] = {Class + "\\DefaultIcon", Shell + "\\print", Open + "\\ddeexec",
                                Command + "\\extra"};
  const State extension[] = {{"absent", {}, {}},
                             {"present", {Ext}, {}},
                             {"holding_shellnew", {Ext, Ext + "\\ShellNew"}, {}},
                             {"refused", {Ext}, {Ext}}};

  std::vector<State> states;
  for (int depth = 0; depth <= 4; ++depth)
    for (const State &ext : extension)
      for (int blocked = -1; blocked < depth; ++blocked)
        for (const bool refusal : {false, true}) {
          if (blocked < 0 && refusal)
            continue;
          State state = ext;
          state.name = "chain_to_" + (depth ? level[depth - 1] : std::string("none")) + "_ext_" + ext.name;
          state.keys.insert(state.keys.end(), chain, chain + depth);
          if (blocked >= 0) {
            state.name += (refusal ? "_refused_at_" : "_blocked_at_") + level[blocked];
            if (refusal)
              state.refused.push_back(chain[blocked]);
            else
              state.keys.push_back(subkey[blocked]);
          }
          states.push_back(state);
        }
  return states;
}

class StandInAgreesWithWine : public testing::TestWithParam<State> {};

TEST_P(StandInAgreesWithWine, SameAnswersSameKeysLeft) {
  const State &state = GetParam();

  EXPECT_EQ(run_against_standin(state.keys, state.refused), 0);

  WinePrefix wine;
  wine.add_keys(state.keys);
  if (!state.refused.empty())
    wine.deny_delete(state.refused);
  const Outcome run = wine.run_vdtunreg({}, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(deletions(run.err), standin::calls());
  EXPECT_EQ(normalized(wine.keys_under({Ext, Class})), normalized(standin::keys()));
}

INSTANTIATE_TEST_SUITE_P(EveryState, StandInAgreesWithWine, testing::ValuesIn(every_state()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
