// The program's own source, run once against the stand-in registry, for the
// host's tests: what it returned, the calls it made, and the keys it left.
#ifndef VDTUNREG_TESTS_STANDIN_RUN_H
#define VDTUNREG_TESTS_STANDIN_RUN_H

#include "removal_cases.h"
#include "vdtunreg_main.h"

#include <gtest/gtest.h>
#include <registry_standin.h>

#include <string>
#include <vector>

namespace removal {

struct StandinRun {
  int status;
  std::vector<Call> calls;
  std::vector<std::string> left;
};

inline StandinRun run_against_standin(const std::vector<std::string> &keys, const std::vector<std::string> &refused) {
  standin::reset();
  for (const auto &key : keys)
    standin::add_key(key);
  for (const auto &key : refused)
    standin::refuse(key);
  StandinRun run{vdtunreg_main(), {}, standin::keys()};
  for (const auto &call : standin::calls())
    run.calls.push_back({call.path, call.result});
  return run;
}

// A case goes by its name in GoogleTest's test names and failure messages.
inline std::string case_name(const testing::TestParamInfo<Case> &info) { return info.param.name; }
inline void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

}  // namespace removal

#endif
