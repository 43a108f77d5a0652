#include "wine_prefix.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string quoted(const std::vector<std::string> &argv) {
  std::string line;
  for (const auto &arg : argv)
    line += (line.empty() ? "\"" : " \"") + arg.substr(0, 60) + (arg.size() > 60 ? "...\"" : "\"");
  return line;
}

// The template's installed system (drive_c) is shared by hard links, as no
// test changes it; the registry and the .ini files, which Wine rewrites, are
// copied.
bool shared_with_template(const fs::path &relative) {
  return *relative.begin() == "drive_c" && relative.extension() != ".ini";
}

void copy_prefix(const fs::path &from, const fs::path &to) {
  fs::create_directory(to);
  for (const auto &entry : fs::recursive_directory_iterator(from)) {
    const fs::path relative = entry.path().lexically_relative(from);
    const fs::path target = to / relative;
    if (entry.is_symlink()) {
      fs::copy_symlink(entry.path(), target);
    } else if (entry.is_directory()) {
      fs::create_directory(target);
    } else if (shared_with_template(relative)) {
      std::error_code error;
      fs::create_hard_link(entry.path(), target, error);
      if (error)  // on another file system, say: a copy does as well
        fs::copy_file(entry.path(), target);
    } else {
      fs::copy_file(entry.path(), target);
    }
  }
}

// Undoes the C-style escapes that Wine's trace puts in a string argument.
std::string unescaped(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (const char c = text[++i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x':
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default: out += c; break;
    }
  }
  return out;
}

// A command line: these words, then those.
std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string> &tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::vector<std::string> entries_of(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string windows_path(const fs::path &path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

const std::string &wine_arch() {
  static const std::string arch = [] {
    const char *value = std::getenv("VDTUNREG_WINEARCH");
    const std::string text = value ? value : "";
    if (text != "win32" && text != "win64")
      throw std::runtime_error("VDTUNREG_WINEARCH is \"" + text +
                               "\": set it to win32 or win64 (ctest does), the kind of Windows to test in");
    return text;
  }();
  return arch;
}

WinePrefix::WinePrefix() {
  for (const char *tool : {WINE_PROGRAM, WINE64_PROGRAM, WINESERVER_PROGRAM})
    if (!fs::exists(tool))
      throw std::runtime_error(std::string("Wine is not installed (") + tool +
                               "): these tests run vdtunreg.exe under Wine; scripts/setup test installs it");
  for (const char *program : {VDTUNREG_EXE, DENY_DELETE_EXE})
    if (!fs::exists(program))
      throw std::runtime_error(std::string("no ") + program +
                               ": build it first with `cmake --workflow --preset windows`");
  const fs::path template_prefix = fs::path(WINE_TEMPLATES) / wine_arch();
  if (!fs::is_directory(template_prefix))
    throw std::runtime_error("no template prefix at " + template_prefix.string() + ": run these tests through " +
                             "ctest, whose wine." + wine_arch() + ".prefix-template test makes it");
  system_loader_ = wine_arch() == "win64" ? WINE64_PROGRAM : WINE_PROGRAM;

  fs::create_directories(WINE_PREFIXES);
  std::string dir = (fs::path(WINE_PREFIXES) / (wine_arch() + "-XXXXXX")).string();
  if (!mkdtemp(dir.data()))
    throw std::runtime_error("mkdtemp " + dir + ": " + std::strerror(errno));
  dir_ = dir;
  copy_prefix(template_prefix, dir_ / "prefix");

  // One server for the prefix's whole life: a key's security lasts only as
  // long as the server that holds it.
  run_tool({WINESERVER_PROGRAM, "-p"});

  // The relay trace, when asked for, shows only RegDeleteKeyA, and only
  // where vdtunreg.exe itself calls it.
  import("[HKEY_CURRENT_USER\\Software\\Wine\\Debug]\r\n"
         "\"RelayInclude\"=\"RegDeleteKeyA\"\r\n"
         "\"RelayFromInclude\"=\"" + fs::path(VDTUNREG_EXE).filename().string() + "\"\r\n");
}

WinePrefix::~WinePrefix() {
  try {
    run({WINESERVER_PROGRAM, "-k"});
  } catch (const std::exception &) {
    // The prefix goes all the same.
  }
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void WinePrefix::deny_delete(const std::vector<std::string> &paths) {
  run_tool(joined({WINE_PROGRAM, DENY_DELETE_EXE}, paths));
}

void WinePrefix::delete_keys(const std::vector<std::string> &paths) {
  for (const auto &path : paths)
    run_tool({system_loader_, "reg", "delete", "HKEY_CLASSES_ROOT\\" + path, "/f"});
}

Outcome WinePrefix::run_program(const std::vector<std::string> &command) { return run(joined({WINE_PROGRAM}, command)); }

Outcome WinePrefix::run_system_tool(const std::vector<std::string> &command) {
  return run(joined({system_loader_}, command));
}

std::filesystem::path WinePrefix::drive_c() const { return dir_ / "prefix" / "drive_c"; }

void WinePrefix::add_keys(const std::vector<std::string> &paths) {
  std::string text;
  for (const auto &path : paths)
    text += "[HKEY_CLASSES_ROOT\\" + path + "]\r\n@=\"set by the test\"\r\n\r\n";
  import(text);
}

std::vector<std::string> WinePrefix::keys_under(const std::vector<std::string> &roots) {
  static const std::string heading = "HKEY_CLASSES_ROOT\\";
  std::set<std::string> found;
  for (const auto &root : roots) {
    const Outcome query = run({system_loader_, "reg", "query", heading + root, "/s"});
    if (query.status != 0)
      continue;  // reg's answer for a missing key
    found.insert(root);
    std::istringstream lines(query.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (line.compare(0, heading.size(), heading) == 0)
        found.insert(line.substr(heading.size()));
    }
  }
  return {found.begin(), found.end()};
}

Outcome WinePrefix::run_vdtunreg(const std::vector<std::string> &args, bool traced) {
  return finish(start(joined({WINE_PROGRAM, VDTUNREG_EXE}, args), traced ? "-all,+relay" : "-all", "vdtunreg", true));
}

void WinePrefix::import(const std::string &reg_file_text) {
  const fs::path file = dir_ / "import.reg";
  std::ofstream(file, std::ios::binary) << "REGEDIT4\r\n\r\n" << reg_file_text;
  run_tool({system_loader_, "reg", "import", windows_path(file)});
}

Outcome WinePrefix::run_tool(const std::vector<std::string> &argv) {
  Outcome outcome = run(argv);
  if (outcome.status != 0)
    throw std::runtime_error(quoted(argv) + " exited " + std::to_string(outcome.status) + ": " + outcome.out +
                             outcome.err);
  return outcome;
}

std::vector<Outcome> WinePrefix::run_vdtunreg_together(int copies) {
  std::vector<Process> started;
  for (int copy = 0; copy < copies; ++copy)
    started.push_back(start({WINE_PROGRAM, VDTUNREG_EXE}, "-all", "copy" + std::to_string(copy), true));
  std::vector<Outcome> outcomes;
  for (const auto &process : started)
    outcomes.push_back(finish(process));
  return outcomes;
}

Outcome WinePrefix::run(const std::vector<std::string> &argv, const std::string &winedebug) {
  return finish(start(argv, winedebug, "run"));
}

// Starts a command in this prefix alone, of the prefix's kind, with no
// display, input from /dev/null, and its two output streams caught apart in
// files of this name; in a new empty directory of that name if asked.
WinePrefix::Process WinePrefix::start(const std::vector<std::string> &argv, const std::string &winedebug,
                                      const std::string &name, bool in_empty_directory) {
  std::vector<std::string> env;
  for (char **var = environ; *var; ++var) {
    const std::string entry = *var;
    if (entry.rfind("WINE", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
      env.push_back(entry);
  }
  env.push_back("WINEPREFIX=" + (dir_ / "prefix").string());
  env.push_back("WINEARCH=" + wine_arch());
  env.push_back("WINEDEBUG=" + winedebug);
  env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");

  Process process{0, dir_ / (name + ".stdout"), dir_ / (name + ".stderr"), {}};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_empty_directory) {
    process.cwd = dir_ / (name + ".cwd");
    fs::remove_all(process.cwd);
    fs::create_directory(process.cwd);
    posix_spawn_file_actions_addchdir_np(&actions, process.cwd.c_str());
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, process.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, process.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<char *> c_argv, c_env;
  for (const auto &arg : argv)
    c_argv.push_back(const_cast<char *>(arg.c_str()));
  c_argv.push_back(nullptr);
  for (const auto &var : env)
    c_env.push_back(const_cast<char *>(var.c_str()));
  c_env.push_back(nullptr);

  const int spawned = posix_spawn(&process.pid, argv[0].c_str(), &actions, nullptr, c_argv.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
  return process;
}

Outcome WinePrefix::finish(const Process &process) {
  int status;
  while (waitpid(process.pid, &status, 0) < 0)
    if (errno != EINTR)
      throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(process.out),
          read_file(process.err), process.cwd.empty() ? std::vector<std::string>{} : entries_of(process.cwd)};
}

std::vector<standin::Call> deletions(const std::string &trace) {
  // One line for the call and one for its return, each led by the thread:
  //   0024:Call advapi32.RegDeleteKeyA(80000000,00404044 ".vdt") ret=0040266b
  //   0024:Ret  advapi32.RegDeleteKeyA() retval=00000002 ret=0040266b
  static const std::regex call(
      R"re(^([0-9a-f]{4}):Call advapi32\.RegDeleteKeyA\(([0-9a-f]{8}),[0-9a-f]{8} "(.*)"\) ret=[0-9a-f]{8}$)re");
  static const std::regex ret(
      R"re(^([0-9a-f]{4}):Ret  advapi32\.RegDeleteKeyA\(\) retval=([0-9a-f]{8}) ret=[0-9a-f]{8}$)re");

  std::vector<standin::Call> calls;
  std::string thread;
  bool awaiting_return = false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("RegDeleteKeyA") == std::string::npos || line.find(":trace:relay:") != std::string::npos)
      continue;
    std::smatch m;
    if (!awaiting_return && std::regex_match(line, m, call)) {
      if (m[2] != "80000000")
        throw std::runtime_error("RegDeleteKeyA on root " + m[2].str() + ", not HKEY_CLASSES_ROOT: " + line);
      calls.push_back({unescaped(m[3]), 0});
      awaiting_return = true;
    } else if (awaiting_return && std::regex_match(line, m, ret)) {
      calls.back().result = std::stol(m[2], nullptr, 16);
      awaiting_return = false;
    } else {
      throw std::runtime_error("unexpected line in the relay trace: " + line);
    }
    if (thread.empty())
      thread = m[1];
    else if (m[1] != thread)
      throw std::runtime_error("RegDeleteKeyA from threads " + thread + " and " + m[1].str());
  }
  if (awaiting_return)
    throw std::runtime_error("RegDeleteKeyA(\"" + calls.back().path + "\") never returned");
  return calls;
}

std::string program_output(const std::string &err) {
  static const std::regex wine_line(R"(^[0-9a-f]{4}:(Call|Ret|Starting|trace:).*)");
  std::string rest;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (!std::regex_match(line, wine_line))
      rest += line + '\n';
  return rest;
}
