// The program's procedure against the stand-in registry: every state in the
// table, checked for the exact calls made and the keys left.
#include "removal_cases.h"

#include <gtest/gtest.h>
#include <registry_standin.h>

extern "C" int vdtunreg_main(void);

namespace {

using namespace removal;

class Removal : public testing::TestWithParam<Case> {};

TEST_P(Removal, DeletesWhatItMustAndNoMore) {
  const Case &c = GetParam();
  standin::reset();
  for (const auto &key : c.keys)
    standin::add_key(key);
  for (const auto &key : c.refused)
    standin::refuse(key);

  EXPECT_EQ(vdtunreg_main(), 0);
  EXPECT_EQ(standin::calls(), c.calls);
  EXPECT_EQ(normalized(standin::keys()), normalized(c.left));
}

INSTANTIATE_TEST_SUITE_P(Registry, Removal, testing::ValuesIn(cases), case_name);

}  // namespace
