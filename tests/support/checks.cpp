#include "checks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace checks {

std::string read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush())
    throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> found;
  std::string::size_type start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    auto line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    found.push_back(line);
    start = end + 1;
  }
  return found;
}

std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (auto at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string lower(std::string text) {
  for (auto &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string listed(const std::vector<std::string> &failures) {
  std::string text;
  for (const auto &failure : failures)
    text += "\n  " + failure;
  return text;
}

struct Pattern::Compiled {
  std::regex expression;
};

Pattern::Pattern(const std::string &expression) : compiled_(new Compiled{std::regex(expression)}) {}

Pattern::~Pattern() = default;

namespace {

void take_groups(const std::smatch &match, std::vector<std::string> *groups) {
  if (groups == nullptr)
    return;
  groups->clear();
  for (const auto &group : match)
    groups->push_back(group.str());
}

}  // namespace

bool Pattern::matches(const std::string &text, std::vector<std::string> *groups) const {
  std::smatch match;
  if (!std::regex_match(text, match, compiled_->expression))
    return false;
  take_groups(match, groups);
  return true;
}

bool Pattern::found_in(const std::string &text, std::vector<std::string> *groups) const {
  std::smatch match;
  if (!std::regex_search(text, match, compiled_->expression))
    return false;
  take_groups(match, groups);
  return true;
}

Output run(const std::vector<std::string> &argv, const std::filesystem::path &folder) {
  std::string shown;
  for (const auto &word : argv)
    shown += (shown.empty() ? "" : " ") + word;
  std::vector<char *> words;
  for (const auto &word : argv)
    words.push_back(const_cast<char *>(word.c_str()));
  words.push_back(nullptr);
  int out[2];
  if (argv.empty() || pipe(out) != 0)
    throw std::runtime_error("cannot run [" + shown + "]");
  pid_t child = fork();
  if (child == -1) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("cannot run [" + shown + "]: " + std::strerror(errno));
  }
  if (child == 0) {
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    if (!folder.empty() && chdir(folder.c_str()) != 0)
      _exit(127);
    execvp(words[0], words.data());
    _exit(127);
  }
  close(out[1]);
  Output result{0, {}};
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      break;
    result.text.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) == -1 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (result.status == 127 && result.text.empty())
    throw std::runtime_error("cannot start [" + shown + "]");
  return result;
}

std::string setting(const char *name) {
  const char *value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    throw std::runtime_error(std::string("the setting ") + name + " is not set: run this check through CTest");
  return value;
}

std::filesystem::path fresh_folder(const std::string &name) {
  std::filesystem::path folder = std::filesystem::path(setting("VDTUNREG_CHECK_WORK")) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace checks
