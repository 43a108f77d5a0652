// The program's procedure against the stand-in registry: every case in the
// table and every state of the five keys, each checked for the exact calls
// made and the keys left.
#include "standin_run.h"

#include <gtest/gtest.h>

namespace {

using namespace removal;

class Removal : public testing::TestWithParam<Case> {};

TEST_P(Removal, DeletesWhatItMustAndNoMore) {
  const Case &c = GetParam();
  const StandinRun run = run_against_standin(c.keys, c.refused);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.calls, c.calls);
  EXPECT_EQ(normalized(run.left), normalized(c.left));
}

INSTANTIATE_TEST_SUITE_P(Registry, Removal, testing::ValuesIn(cases), case_name);
INSTANTIATE_TEST_SUITE_P(EveryState, Removal, testing::ValuesIn(every_state()), case_name);

}  // namespace
