// The program's own source, run against the stand-in registry, for the
// host's tests: what it returned, the calls it made, and the keys it left in
// each half of the class root.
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
  std::vector<std::string> left, user_left;
};

// Seeds both halves as the case says.
inline void seed_standin(const Case &c) {
  standin::reset();
  const struct {
    const std::vector<std::string> &keys, &refused;
    standin::Half half;
  } halves[] = {{c.keys, c.refused, standin::Half::machine}, {c.user_keys, c.user_refused, standin::Half::user}};
  for (const auto &h : halves) {
    for (const auto &key : h.keys)
      standin::add_key(key, h.half);
    for (const auto &key : h.refused)
      standin::refuse(key, h.half);
  }
}

// One more run on the stand-in as it stands.
inline StandinRun run_standin() {
  const std::size_t before = standin::calls().size();
  StandinRun run{vdtunreg_main(), {}, standin::keys(standin::Half::machine), standin::keys(standin::Half::user)};
  for (auto call = standin::calls().begin() + before; call != standin::calls().end(); ++call)
    run.calls.push_back({call->path, call->result});
  return run;
}

inline StandinRun run_against_standin(const Case &c) {
  seed_standin(c);
  return run_standin();
}

// A case goes by its name in GoogleTest's test names and failure messages.
inline std::string case_name(const testing::TestParamInfo<Case> &info) { return info.param.name; }
inline void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }
inline std::string per_user_case_name(const testing::TestParamInfo<PerUserCase> &info) { return info.param.name; }
inline void PrintTo(const PerUserCase &c, std::ostream *os) { *os << c.name; }

}  // namespace removal

#endif
