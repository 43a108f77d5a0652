// Checks, in the Inno Setup script that the kit was built from, the
// per-user mode that Wine cannot run (Wine 8 has no
// FOLDERID_UserProgramFiles, which Setup's {autopf} is in that mode):
//  - /CURRENTUSER on the command line is allowed
//    (PrivilegesRequiredOverridesAllowed names commandline), and the
//    default is for all users (PrivilegesRequired=admin);
//  - the install folder is {autopf}, which is Program Files for all users
//    and the user's own Programs folder for the current user, and an
//    upgrade keeps the folder it is installed in (UsePreviousAppDir not no);
//  - Explorer is told that associations changed (ChangesAssociations);
//  - every key of the registration is written with Root: HKA, the half of
//    the class root that the mode is for (HKLM would write the machine's
//    half in per-user mode, and fail there), and none with uninsdeletekey;
//  - the uninstaller runs the installed vdtunreg.exe, hidden, skipped
//    without a warning where the file is missing (skipifdoesntexist), and
//    waited for to its end (no nowait, waituntilidle or shellexec), once in
//    either mode, and once more in administrative install mode only
//    (Check: IsAdminInstallMode), each with a RunOnceId of its own: for all
//    users a second run takes the machine's half where the administrator's
//    own half held a copy; for the current user the machine's half is not
//    the user's to remove.
// The [UninstallRun] lines and the [Files] line are the include's
// (include/vdtunreg.iss), which the script must #include: its lines are
// read in place of that line, as ISPP reads them.  Other preprocessor lines
// (#define, #if...) and comments are passed over.
#include "inno_script.h"

#include "checks.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace {

std::string trimmed(const std::string &text) {
  auto start = text.find_first_not_of(" \t");
  if (start == std::string::npos)
    return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// A line of the script as ISPP hands it on, and where it was written.
struct Line {
  std::string text;
  std::string place;  // "<path>:<line>"
};

// An entry's parameters, "Name: value; Name: "quoted ""value"""", by their
// names in lower case; nothing where the line is not one.
std::optional<std::map<std::string, std::string>> parameters(const std::string &line) {
  std::map<std::string, std::string> found;
  std::string::size_type at = 0;
  while (at < line.size()) {
    auto colon = line.find(':', at);
    if (colon == std::string::npos)
      return std::nullopt;
    auto name = checks::lower(trimmed(line.substr(at, colon - at)));
    at = line.find_first_not_of(" \t", colon + 1);
    std::string value;
    if (at != std::string::npos && line[at] == '"') {
      for (++at;; ++at) {
        if (at >= line.size())
          return std::nullopt;
        if (line[at] == '"' && (at + 1 >= line.size() || line[at + 1] != '"'))
          break;
        if (line[at] == '"')
          ++at;
        value += line[at];
      }
      at = line.find(';', at);
    } else if (at != std::string::npos) {
      auto end = line.find(';', at);
      value = trimmed(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end;
    }
    if (name.empty() || name.find_first_of(" \t\"") != std::string::npos)
      return std::nullopt;
    found[name] = value;
    if (at == std::string::npos)
      break;
    ++at;
  }
  return found;
}

std::set<std::string> words(const std::string &text) {
  std::istringstream in(checks::lower(text));
  std::set<std::string> found;
  for (std::string word; in >> word;)
    found.insert(word);
  return found;
}

bool is_include_of_vdtunreg_iss(const std::string &line) {
  auto text = trimmed(line);
  if (text.rfind("#include", 0) != 0)
    return false;
  auto open = text.find('"');
  auto close = open == std::string::npos ? open : text.find('"', open + 1);
  if (close == std::string::npos)
    return false;
  auto named = text.substr(open + 1, close - open - 1);
  return named == "vdtunreg.iss" || (named.size() > 12 && named.compare(named.size() - 13, 13, "\\vdtunreg.iss") == 0);
}

}  // namespace

std::vector<std::string> inno_script_failures(const InnoFile &script, const InnoFile &include) {
  std::vector<std::string> failures;
  std::vector<Line> lines;
  bool included = false;
  auto script_lines = checks::lines(script.text);
  for (std::size_t at = 0; at < script_lines.size(); ++at) {
    if (is_include_of_vdtunreg_iss(script_lines[at])) {
      included = true;
      auto include_lines = checks::lines(include.text);
      for (std::size_t in = 0; in < include_lines.size(); ++in)
        lines.push_back({include_lines[in], include.path + ":" + std::to_string(in + 1)});
    } else {
      lines.push_back({script_lines[at], script.path + ":" + std::to_string(at + 1)});
    }
  }
  if (!included)
    failures.push_back(script.path + ": no #include \"...vdtunreg.iss\": the script does not use the include");

  std::string section;
  std::map<std::string, Line> setup;  // each [Setup] directive by its name in lower case
  int registration_keys = 0, runs_always = 0, runs_for_all_users = 0;
  std::set<std::string> run_ids;
  for (const auto &line : lines) {
    auto text = trimmed(line.text);
    auto fail = [&](const std::string &what) { failures.push_back(line.place + ": " + what + ": " + text); };
    if (text.size() > 2 && text.front() == '[' && text.back() == ']' &&
        std::all_of(text.begin() + 1, text.end() - 1, [](unsigned char c) { return std::isalpha(c); })) {
      section = checks::lower(text.substr(1, text.size() - 2));
      continue;
    }
    if (text.empty() || text[0] == ';' || text[0] == '#')
      continue;  // a comment or a preprocessor line
    if (section == "setup") {
      auto equals = text.find('=');
      if (equals != std::string::npos)
        setup[checks::lower(trimmed(text.substr(0, equals)))] = {trimmed(text.substr(equals + 1)), line.place};
      continue;
    }
    if (section != "uninstallrun" && section != "registry")
      continue;
    auto entry = parameters(text);
    if (!entry) {
      fail("not an entry of parameters");
      continue;
    }
    auto parameter = [&](const char *name) {
      auto found = entry->find(name);
      return found == entry->end() ? std::string() : found->second;
    };
    auto flags = words(parameter("flags"));
    if (section == "uninstallrun" && checks::lower(parameter("filename")) == "{app}\\vdtunreg.exe") {
      if (flags.count("runhidden") == 0)
        fail("not runhidden, a console window shows");
      if (flags.count("skipifdoesntexist") == 0)
        fail("not skipifdoesntexist, a missing vdtunreg.exe makes the uninstaller warn that some elements could not "
             "be removed");
      for (const char *flag : {"nowait", "waituntilidle", "shellexec"})
        if (flags.count(flag) != 0)
          fail(std::string(flag) + ": the uninstaller does not wait for vdtunreg.exe to end");
      auto run_id = parameter("runonceid");
      if (run_id.empty() || !run_ids.insert(run_id).second)
        fail("no RunOnceId of its own, so one run stands for both");
      auto check = parameter("check");
      if (checks::lower(check) == "isadmininstallmode")
        ++runs_for_all_users;
      else if (!check.empty())
        fail("run on a condition other than IsAdminInstallMode");
      else
        ++runs_always;
    } else if (section == "registry") {
      auto key = checks::lower(parameter("subkey"));
      for (const char *registration : {"software\\classes\\.vdt", "software\\classes\\vardelmont.document"}) {
        auto length = std::char_traits<char>::length(registration);
        if (key.compare(0, length, registration) != 0 || (key.size() > length && key[length] != '\\'))
          continue;
        ++registration_keys;
        if (checks::lower(parameter("root")) != "hka")
          fail("not Root: HKA, so not the user's half in per-user mode");
        if (flags.count("uninsdeletekey") != 0)
          fail("uninsdeletekey deletes the whole key with another program's verbs");
      }
    }
  }

  // Each directive's failure names the line that set it, or the script.
  auto directive = [&](const char *name) -> Line {
    auto found = setup.find(name);
    return found == setup.end() ? Line{"", script.path} : found->second;
  };
  auto overrides = directive("privilegesrequiredoverridesallowed");
  if (words(overrides.text).count("commandline") == 0)
    failures.push_back(overrides.place + ": PrivilegesRequiredOverridesAllowed is [" + overrides.text +
                       "]: /CURRENTUSER cannot choose the per-user mode");
  auto privileges = directive("privilegesrequired");
  if (checks::lower(privileges.text) != "admin")
    failures.push_back(privileges.place + ": PrivilegesRequired is [" + privileges.text +
                       "], not admin: the default is not for all users");
  auto associations = directive("changesassociations");
  if (std::set<std::string>{"yes", "true", "1"}.count(checks::lower(associations.text)) == 0)
    failures.push_back(associations.place + ": ChangesAssociations is [" + associations.text +
                       "], not yes: Explorer is not told, and keeps the icons and verbs it had for .vdt files");
  auto previous = directive("usepreviousappdir");
  if (std::set<std::string>{"no", "false", "0"}.count(checks::lower(previous.text)) != 0)
    failures.push_back(previous.place + ": UsePreviousAppDir is [" + previous.text +
                       "]: an upgrade moves the product out of the folder it is installed in");
  auto folder = directive("defaultdirname");
  if (folder.text.rfind("{autopf}", 0) != 0)
    failures.push_back(folder.place + ": DefaultDirName is [" + folder.text + "], not under {autopf}");
  if (runs_always != 1 || runs_for_all_users != 1)
    failures.push_back(script.path + ": the uninstaller runs {app}\\vdtunreg.exe " + std::to_string(runs_always) +
                       " times in either mode and " + std::to_string(runs_for_all_users) +
                       " more for all users, not once and once more");
  if (registration_keys == 0)
    failures.push_back(script.path + ": no [Registry] entry writes the registration");
  return failures;
}
