// What the checks of the build's files share: reading a file, running a
// tool and taking what it prints, the settings that CTest hands a check,
// and a fresh folder to work in.  Each failure names the file, the tool or
// the setting.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace checks {

// The whole of PATH, as bytes; throws std::runtime_error naming it where it
// cannot be read.
std::string read_file(const std::filesystem::path &path);
void write_file(const std::filesystem::path &path, const std::string &text);

// TEXT's lines, without their "\n" or "\r\n".
std::vector<std::string> lines(const std::string &text);

// TEXT's parts between each SEPARATOR: one more than the separators.
std::vector<std::string> split(const std::string &text, char separator);

// TEXT with its ASCII letters in lower case, as Windows compares names
// and switches; other bytes as they are.
std::string lower(std::string text);

// A check's FAILURES for a test's message, each on a line of its own,
// indented.
std::string listed(const std::vector<std::string> &failures);

// A regular expression (ECMAScript, as std::regex reads it), compiled once,
// and its matches, each with the whole match and its groups.  The regular
// expressions live in checks.cpp alone: std::regex takes seconds to
// compile into each source that uses it, and the build of the tests is on
// the suite's path.
class Pattern {
public:
  explicit Pattern(const std::string &expression);
  ~Pattern();
  Pattern(const Pattern &) = delete;
  Pattern &operator=(const Pattern &) = delete;
  // Whether the whole of TEXT matches; into GROUPS, where given, the match
  // and then each group.
  bool matches(const std::string &text, std::vector<std::string> *groups = nullptr) const;
  // Whether a part of TEXT matches; GROUPS as for matches().
  bool found_in(const std::string &text, std::vector<std::string> *groups = nullptr) const;

private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

struct Output {
  int status;        // the exit status, or 128 + the signal that ended it
  std::string text;  // standard output and standard error, as they came
};

// Runs ARGV (no shell: each argument reaches the program as it is) in
// FOLDER, or here, with no standard input; throws where it cannot start.
Output run(const std::vector<std::string> &argv, const std::filesystem::path &folder = {});

// The value of the environment variable NAME, which the test's CTest
// properties set; throws naming it where it is unset or empty.
std::string setting(const char *name);

// FOLDER under the setting VDTUNREG_CHECK_WORK, emptied or made.
std::filesystem::path fresh_folder(const std::string &name);

}  // namespace checks
