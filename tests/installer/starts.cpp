#include "starts.h"

#include "checks.h"

#include <algorithm>
#include <stdexcept>

namespace starts {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Where the program of command line LINE ends, as CreateProcess reads it
// when it is given no application: a quoted path up to its closing quote,
// or else the first word.
std::string::size_type program_end(const std::string &line, std::string::size_type &begin) {
  begin = 0;
  while (begin < line.size() && blank(line[begin]))
    ++begin;
  if (begin < line.size() && line[begin] == '"') {
    const auto close = line.find('"', begin + 1);
    return close == std::string::npos ? line.size() : close + 1;
  }
  auto end = begin;
  while (end < line.size() && !blank(line[end]))
    ++end;
  return end;
}

// The arguments of LINE after its program, as the C runtime splits them
// (quotes group, 2n backslashes before a quote are n, 2n+1 are n and a
// quote).
std::vector<std::string> arguments(const std::string &line) {
  std::string::size_type begin;
  auto at = program_end(line, begin);
  std::vector<std::string> found;
  while (true) {
    while (at < line.size() && blank(line[at]))
      ++at;
    if (at == line.size())
      return found;
    std::string word;
    bool quoted = false;
    while (at < line.size() && (quoted || !blank(line[at]))) {
      std::string::size_type slashes = 0;
      while (at < line.size() && line[at] == '\\') {
        ++slashes;
        ++at;
      }
      if (at < line.size() && line[at] == '"') {
        word.append(slashes / 2, '\\');
        if (slashes % 2)
          word += '"';
        else
          quoted = !quoted;
        ++at;
      } else if (slashes) {
        word.append(slashes, '\\');
      } else {
        word += line[at++];
      }
    }
    found.push_back(word);
  }
}

// The program that START runs, in lower case with each run of backslashes
// one (a path that Windows reads the same way): its application, or else
// its command line's program, unquoted.
std::string program(const process_trace::Start &start) {
  std::string path;
  if (start.application) {
    path = *start.application;
  } else if (start.command_line) {
    std::string::size_type begin;
    const auto end = program_end(*start.command_line, begin);
    path = start.command_line->substr(begin, end - begin);
    path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
  }
  std::string single;
  for (std::string::size_type i = 0; i < path.size(); ++i)
    if (path[i] != '\\' || i < 2 || single.back() != '\\')
      single += path[i];
  return checks::lower(single);
}

bool has(const std::vector<std::string> &words, const std::string &word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// A verbose log of its own: /L*v or /L*v+ and the file it is written to.
bool has_verbose_log(const std::vector<std::string> &words) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if ((words[i] == "/l*v" || words[i] == "/l*v+") && !words[i + 1].empty() && words[i + 1][0] != '/')
      return true;
  return false;
}

}  // namespace

Checked check(const std::vector<process_trace::Start> &starts, const std::string &group, const std::string &file) {
  Checked checked;
  if (group != "nsis" && group != "msi" && group != "inno") {
    checked.failures.push_back(file + ": no group \"" + group + "\" of installers: nsis, msi or inno");
    return checked;
  }
  // Wine's own removal of the older version in an upgrade
  // (RemoveExistingProducts), from its Windows Installer service, whose
  // trace goes to the same file; Windows does that inside the service.
  static const checks::Pattern wine_removal(R"(msiexec /qn /i \{[0-9a-f-]+\} remove=all)");
  static const checks::Pattern system32(R"([a-z]:\\windows\\system32\\[^\\]+)");
  static const checks::Pattern windows_own("(msiexec|cmd|reg|sort)(\\.exe)?");
  static const checks::Pattern msiexec(R"(msiexec(\.exe)?)");
  static const checks::Pattern inno(R"((inno-[a-z0-9-]+-setup|unins000)\.exe)");
  static const checks::Pattern nsis(R"((nsis-[a-z0-9-]+-setup|uninstall)\.exe)");
  for (const auto &start : starts) {
    const std::string line = start.command_line.value_or("(null)");
    const std::string shown = line + (start.cut_short ? "... (the trace shows no more of it)" : "");
    const std::string where = file + ":" + std::to_string(start.line) + ": ";
    auto fail = [&](const std::string &what) { checked.failures.push_back(where + what + ": " + shown); };
    if (!start.application && wine_removal.matches(checks::lower(line)))
      continue;
    const std::string path = program(start);
    const auto slash = path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (windows_own.matches(name) && !system32.matches(path))
      fail("not started by its System32 path (application " +
           (start.application ? "\"" + *start.application + "\"" : std::string("(null)")) + ")");
    std::vector<std::string> words = arguments(line);
    for (auto &word : words)
      word = checks::lower(word);
    std::string its_group;
    if (msiexec.matches(name)) {
      if (!has(words, "/i") && !has(words, "/x")) {
        if (start.cut_short)
          fail("msiexec, whose install or removal the trace cuts off: it shows no /i or /x");
        continue;
      }
      its_group = "msi";
      if (!has(words, "/norestart") || !has_verbose_log(words))
        fail("msiexec without /norestart and a verbose log");
    } else if (inno.matches(name)) {
      its_group = "inno";
      if (!has(words, "/suppressmsgboxes") || !has(words, "/norestart"))
        fail("Inno Setup without /SUPPRESSMSGBOXES and /NORESTART");
    } else if (nsis.matches(name)) {
      its_group = "nsis";
    } else {
      continue;
    }
    if (!start.handle_list && !start.finished)
      fail("the trace ends before the handle list of");
    else if (start.handle_list != 3u)
      fail(start.handle_list ? "started with a handle list of " + std::to_string(*start.handle_list) +
                                   " handles, not of its three standard handles"
                             : "started without a handle list of its three standard handles");
    if (its_group == group && !start.pid.empty())
      ++checked.group_starts;
  }
  if (checked.group_starts == 0)
    checked.failures.push_back(file + ": no " + group + " installer or uninstaller started");
  return checked;
}

Checked check_file(const std::filesystem::path &path, const std::string &group) {
  if (!std::filesystem::exists(path))
    return {{"No trace " + path.string() + ": its installer test did not run"}, 0};
  std::vector<process_trace::Start> starts;
  try {
    starts = process_trace::starts(checks::read_file(path));
  } catch (const std::runtime_error &error) {
    return {{path.string() + ": " + error.what()}, 0};
  }
  if (starts.empty())
    return {{path.string() + " shows no program started: was it traced with +process?"}, 0};
  return check(starts, group, path.string());
}

}  // namespace starts
