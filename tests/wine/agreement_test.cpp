// The stand-in registry against Windows': the conformance program ran every
// state of the five keys under Wine and reported the RegDeleteKeyA answers
// it saw and the keys left; here the program's own source goes over the
// same states against the stand-in, and both must agree.  A difference is
// a fault of the stand-in or of the program.
#include "standin_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace {

using namespace removal;

struct Reported {
  std::vector<Call> calls;
  std::vector<std::string> left;
};

// The report, as the conformance program writes it:
//   case every-state.<name>
//   call <result> <path>    one a RegDeleteKeyA call, in order
//   left <key>              one a key left
//   end
std::map<std::string, Reported> read_report() {
  const char *path = std::getenv("VDTUNREG_REPORT");
  std::ifstream in(path ? path : "");
  if (!in)
    throw std::runtime_error(std::string("no report at ") + (path ? path : "(VDTUNREG_REPORT unset)") +
                             ": the wine.<kind>.every-state test writes it");
  std::map<std::string, Reported> report;
  Reported *current = nullptr;
  for (std::string line; std::getline(in, line);) {
    const std::string word = line.substr(0, line.find(' '));
    const std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    if (word == "case") {
      current = &report[rest];
    } else if (word == "call" && current) {
      const auto space = rest.find(' ');
      current->calls.push_back({rest.substr(space + 1), std::stol(rest.substr(0, space))});
    } else if (word == "left" && current) {
      current->left.push_back(rest);
    } else if (word != "end") {
      throw std::runtime_error("unexpected line in the report: " + line);
    }
  }
  return report;
}

class StandInAgreesWithWindows : public testing::TestWithParam<Case> {};

TEST_P(StandInAgreesWithWindows, SameAnswersSameKeysLeft) {
  static const std::map<std::string, Reported> report = read_report();
  const Case &state = GetParam();
  const auto reported = report.find("every-state." + state.name);
  ASSERT_NE(reported, report.end()) << "the report has no case every-state." << state.name;

  const StandinRun run = run_against_standin(state);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(reported->second.calls, run.calls);
  EXPECT_EQ(normalized(reported->second.left), normalized(run.left));
}

INSTANTIATE_TEST_SUITE_P(EveryState, StandInAgreesWithWindows, testing::ValuesIn(every_state()), case_name);

}  // namespace
