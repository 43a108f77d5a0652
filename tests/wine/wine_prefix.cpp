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

// The booted prefix's installed system (drive_c) is shared by hard links, as
// no test changes it; the registry and the .ini files, which Wine rewrites,
// are copied.
bool shared_with_booted(const fs::path &relative) {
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
    } else if (shared_with_booted(relative)) {
      std::error_code error;
      fs::create_hard_link(entry.path(), target, error);
      if (error)  // on another file system, say: a copy does as well
        fs::copy_file(entry.path(), target);
    } else {
      fs::copy_file(entry.path(), target);
    }
  }
}

// A command line: these words, then those.
std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string> &tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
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
                               "): these tests run under Wine; scripts/setup test installs it");
  const fs::path booted = fs::path(WINE_PREFIXES) / wine_arch();
  if (!fs::is_directory(booted))
    throw std::runtime_error("no booted prefix at " + booted.string() + ": run these tests through ctest, whose wine." +
                             wine_arch() + ".prefix test boots it");
  system_loader_ = wine_arch() == "win64" ? WINE64_PROGRAM : WINE_PROGRAM;

  std::string dir = (fs::path(WINE_PREFIXES) / (wine_arch() + "-XXXXXX")).string();
  if (!mkdtemp(dir.data()))
    throw std::runtime_error("mkdtemp " + dir + ": " + std::strerror(errno));
  dir_ = dir;
  try {
    copy_prefix(booted, dir_ / "prefix");
  } catch (...) {
    fs::remove_all(dir_);
    throw;
  }
}

WinePrefix::~WinePrefix() {
  // The server starts with the first program and ends a little after the
  // last; this ends it now, for this prefix only.
  try {
    run({WINESERVER_PROGRAM, "-k"});
  } catch (const std::exception &) {
    // The prefix goes all the same.
  }
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void WinePrefix::delete_keys(const std::vector<std::string> &paths) {
  for (const auto &path : paths)
    run_tool({system_loader_, "reg", "delete", "HKEY_CLASSES_ROOT\\" + path, "/f"});
}

Outcome WinePrefix::run_program(const std::vector<std::string> &command) { return run(joined({WINE_PROGRAM}, command)); }

Outcome WinePrefix::run_system_tool(const std::vector<std::string> &command) {
  return run(joined({system_loader_}, command));
}

void WinePrefix::trace_calls(const std::string &functions) {
  run_tool({system_loader_, "reg", "add", "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude", "/d", functions, "/f"});
  traced_ = true;
}

fs::path WinePrefix::drive_c() const { return dir_ / "prefix" / "drive_c"; }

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

// Runs a command in this prefix alone, of the prefix's kind, with no
// display, input from /dev/null, and its two output streams caught apart.
Outcome WinePrefix::run(const std::vector<std::string> &argv) {
  std::vector<std::string> env;
  for (char **var = environ; *var; ++var) {
    const std::string entry = *var;
    if (entry.rfind("WINE", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
      env.push_back(entry);
  }
  env.push_back("WINEPREFIX=" + (dir_ / "prefix").string());
  env.push_back("WINEARCH=" + wine_arch());
  env.push_back(traced_ ? "WINEDEBUG=-all,+relay" : "WINEDEBUG=-all");
  env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");

  const fs::path out = dir_ / "run.stdout", err = dir_ / "run.stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<char *> c_argv, c_env;
  for (const auto &arg : argv)
    c_argv.push_back(const_cast<char *>(arg.c_str()));
  c_argv.push_back(nullptr);
  for (const auto &var : env)
    c_env.push_back(const_cast<char *>(var.c_str()));
  c_env.push_back(nullptr);

  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, c_argv.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(out), read_file(err)};
}
