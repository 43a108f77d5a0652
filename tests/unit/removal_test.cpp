// The program's procedure against the stand-in registry: every state in the
// table, checked for the exact calls made and the keys left.
#include "removal_cases.h"

#include <gtest/gtest.h>
#include <registry_standin.h>

namespace {

using namespace removal;

class Removal : public testing::TestWithParam<Case> {};

TEST_P(Removal, DeletesWhatItMustAndNoMore) {
  const Case &c = GetParam();
  EXPECT_EQ(run_against_standin(c.keys, c.refused), 0);
  EXPECT_EQ(standin::calls(), c.calls);
  EXPECT_EQ(normalized(standin::keys()), normalized(c.left));
}

INSTANTIATE_TEST_SUITE_P(Registry, Removal, testing::ValuesIn(cases), case_name);

}  // namespace
