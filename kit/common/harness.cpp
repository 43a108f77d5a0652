// How a Windows test program's run of cases goes, and what it prints.
#include "conformance.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

namespace conformance {

// Made as the program starts, before main, so that every wait on it,
// however early, waits on an event and not on a null handle.
HANDLE interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);

namespace {

std::string running;
std::vector<std::string> notes;
std::vector<std::string> contexts;  // the labels of the Contexts that live, outermost first
Place last_reached = {nullptr, 0};
int cleaning_up = 0;  // how many CleaningUp live

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
    return FALSE;
  SetEvent(interrupted);
  return TRUE;
}

// Room for the longest path that Windows has.
std::wstring own_path() {
  std::wstring self(32768, L'\0');
  const DWORD size = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  return self.substr(0, size);
}

}  // namespace

void catch_interrupts() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

namespace {

struct Work {
  const std::function<int()> &work;
  int status;

  static DWORD WINAPI run(void *self) {
    auto *work = static_cast<Work *>(self);
    work->status = work->work();
    return 0;
  }
};

}  // namespace

int run_off_the_main_thread(const std::function<int()> &work) {
  // No critical-error box (a DLL that does not load, a drive not ready)
  // and no Windows Error Reporting dialog for a crash, here or in any
  // process that this one starts, which inherit the mode.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  Work running{work, 2};
  const HANDLE thread = CreateThread(nullptr, 0, Work::run, &running, 0, nullptr);
  if (!thread)
    cannot_run("cannot start its work on a thread of its own: error " + std::to_string(GetLastError()));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return running.status;
}

HANDLE stop_waiting() {
  static const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return cleaning_up ? never : interrupted;
}

CleaningUp::CleaningUp() { ++cleaning_up; }
CleaningUp::~CleaningUp() { --cleaning_up; }

std::wstring wide(const std::string &text) {
  std::wstring out(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()));
  return out;
}

std::string narrow(const std::wstring &text) {
  std::string out(
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()),
                      nullptr, nullptr);
  return out;
}

const char *wine_version() {
  // Wine's ntdll says which Wine it is; Windows' has no such function.
  using WineVersion = const char *(__cdecl *)();
  static const auto version = reinterpret_cast<WineVersion>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
  return version ? version() : nullptr;
}

std::wstring own_folder() {
  const std::wstring path = own_path();
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

void cannot_run(const std::string &why) {
  std::wstring name = own_path().substr(own_folder().size());
  name = name.substr(0, name.find_last_of(L'.'));
  std::fprintf(stderr, "%s: cannot run: %s\n", narrow(name).c_str(), why.c_str());
  std::fflush(stderr);
  std::exit(2);
}

Arguments parse_arguments(int argc, wchar_t **argv, const std::vector<std::wstring> &value_options,
                          const char *usage) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool takes_value = std::find(value_options.begin(), value_options.end(), arg) != value_options.end();
    if (arg == L"/?" || arg == L"-?" || arg == L"-h" || arg == L"--help") {
      std::fputs(usage, stdout);
      std::exit(0);
    } else if (arg == L"--list") {
      arguments.list = true;
    } else if (arg == L"--no-skip") {
      arguments.no_skip = true;
    } else if (arg == L"--clean-up") {
      arguments.clean_up = true;
    } else if (takes_value) {
      if (i + 1 == argc)
        cannot_run(narrow(arg) + " needs a value\n" + usage);
      if (!arguments.values.emplace(arg, argv[++i]).second)
        cannot_run(narrow(arg) + " is given twice\n" + usage);
    } else if (arg.size() > 1 && arg[0] == L'-') {
      cannot_run("no option " + narrow(arg) + "\n" + usage);
    } else {
      arguments.words.push_back(arg);
    }
  }
  return arguments;
}

void check_trace(const std::wstring &path, const Trace &trace) {
  if (path.empty())
    return;
  if (!wine_version())
    cannot_run("--trace reads Wine's relay trace, and this is not Wine");
  if (!trace.open())
    cannot_run("cannot read the trace file " + narrow(path));
}

void make_ready(const std::function<std::vector<std::string>()> &found, const std::string &where,
                const std::string &why_elevated, const std::vector<std::wstring> &starts,
                const std::function<std::string()> &earlier_run) {
  if (!registry::writable())
    cannot_run("it must run as administrator (from an elevated prompt): " + why_elevated);
  hold_the_machine();
  std::vector<std::wstring> started = {own_path()};
  started.insert(started.end(), starts.begin(), starts.end());
  if (const std::string others = who_else_may_change(started); !others.empty())
    cannot_run("someone other than an administrator may change what it runs as administrator:" + others +
               "\nPut the kit in a folder that only administrators may change, outside any user's profile.");
  std::string not_removed;
  if (earlier_run) {
    CleaningUp cleaning;
    not_removed = earlier_run();
  }
  if (const auto there = found(); !there.empty()) {
    std::string names;
    for (const auto &name : there)
      names += "\n  " + name;
    cannot_run((not_removed.empty() ? "" : "could not remove what a stopped run of it left: " + not_removed + "\n") +
               "these are already there, and this program did not make them:" + names +
               "\nIt changes nothing while they are: run it on " + where + ".");
  }
  if (const auto left = registry::leftovers(); !left.empty()) {
    std::printf("removing what an interrupted run of this program left:\n");
    for (const auto &key : left)
      std::printf("  %s\n", key.c_str());
    if (const std::string failed = registry::remove_all(); !failed.empty())
      cannot_run(failed);
  }
}

std::string current_case() { return running; }

void note(const std::string &line) { notes.push_back(line); }

void check_groups(const std::vector<Test> &tests, const std::vector<std::string> &groups) {
  for (const auto &test : tests)
    if (std::find(groups.begin(), groups.end(), test.group) == groups.end())
      cannot_run("the case " + test.full_name() + " is in a group that kit/groups.cmake does not list");
}

std::vector<Test> select_group(std::vector<Test> tests, const std::wstring &group) {
  std::vector<Test> selected;
  std::set<std::string> groups;
  for (auto &test : tests) {
    groups.insert(test.group);
    if (group.empty() || narrow(group) == test.group)
      selected.push_back(std::move(test));
  }
  if (selected.empty()) {
    std::string names;
    for (const auto &name : groups)
      names += " " + name;
    cannot_run("no group \"" + narrow(group) + "\"; the groups are:" + names);
  }
  return selected;
}

void list_tests(const std::vector<Test> &tests) {
  for (const auto &test : tests)
    std::printf("%s\n", test.full_name().c_str());
}

int run_tests(const std::vector<Test> &tests, const std::function<Differences()> &before,
              const std::function<std::string()> &after, const std::function<std::string()> &at_end,
              bool no_skip) {
  int passed = 0, failed = 0, skipped = 0;
  for (const auto &test : tests) {
    if (WaitForSingleObject(interrupted, 0) == WAIT_OBJECT_0)
      break;
    running = test.full_name();
    notes.clear();
    contexts.clear();
    last_reached = {nullptr, 0};
    Differences differences = before();
    std::string not_run;
    if (differences.empty()) {
      try {
        differences = test.body();
      } catch (const NotRun &reason) {
        not_run = reason.why;
      } catch (const NotSetUp &failed) {
        const std::string text = "could not set the case up: " + failed.what;
        differences.push_back(failed.where.file ? placed(failed.where, text) : text);
      } catch (const std::exception &error) {
        // A slip in the kit's own code (an unknown case name, say): the
        // case fails and is cleaned up after as any other, and says how
        // far it came, as Wine's exception filter does.
        differences.push_back(std::string("stopped by an error in the kit: ") + error.what() + "; " +
                              (last_reached.file ? placed(last_reached, "the last check reached")
                                                 : std::string("before its first check")));
      }
      contexts.clear();
    }
    if (no_skip && !not_run.empty())
      differences.insert(differences.begin(), "not run, which --no-skip makes a failure: " + not_run);
    // A case that Ctrl+C cut short says nothing of the program.
    const bool cut_short = WaitForSingleObject(interrupted, 0) == WAIT_OBJECT_0;
    if (cut_short)
      differences.clear();
    std::string failure;
    {
      CleaningUp cleaning;
      failure = after();
    }
    if (!failure.empty())
      differences.push_back("could not clean up after the case: " + failure);
    const std::string name = test.full_name();
    if (cut_short) {
      std::printf("%s: interrupted, not counted\n", name.c_str());
    } else if (!differences.empty()) {
      ++failed;
      std::printf("%s: FAIL\n", name.c_str());
    } else if (!not_run.empty()) {
      ++skipped;
      std::printf("%s: skip (%s)\n", name.c_str(), not_run.c_str());
    } else {
      ++passed;
      std::printf("%s: pass\n", name.c_str());
    }
    for (const auto &difference : differences)
      std::printf("    %s\n", difference.c_str());
    for (const auto &line : notes)
      std::printf("    note: %s\n", line.c_str());
    running.clear();
    std::fflush(stdout);
  }
  if (skipped)
    std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  else
    std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  std::string left;
  {
    CleaningUp cleaning;
    left = at_end();
  }
  const bool stopped = WaitForSingleObject(interrupted, 0) == WAIT_OBJECT_0;
  if (stopped)
    std::printf("interrupted: the cases not run are not counted, and %s\n",
                left.empty() ? "everything it made is removed"
                             : ("it could not remove all it made: " + left).c_str());
  else if (!left.empty())
    std::printf("could not remove all it made: %s\n", left.c_str());
  return stopped ? 2 : failed || !left.empty() ? 1 : 0;
}

std::string shown(const std::vector<Call> &calls) {
  std::string text = "[";
  for (const auto &call : calls)
    text += (text.size() > 1 ? ", \"" : "\"") + call.path + "\" -> " + std::to_string(call.result);
  return text + "]";
}

std::string shown(const std::vector<std::string> &keys) {
  std::string text = "{";
  for (const auto &key : keys)
    text += (text.size() > 1 ? ", " : "") + key;
  return text + "}";
}

namespace {

// TEXT in quotes, each byte that is not printable ASCII (and the
// backslash) as \xNN; past LIMIT bytes, "..." after the quotes.
std::string escaped(const std::string &text, std::size_t limit) {
  std::string out;
  for (unsigned char c : text.substr(0, limit)) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += c >= 0x20 && c < 0x7f && c != '\\' ? std::string(1, static_cast<char>(c)) : hex;
  }
  return "\"" + out + (text.size() > limit ? "\"..." : "\"");
}

}  // namespace

std::string shown(const std::string &text) { return escaped(text, std::string::npos); }

std::string shown(long long number) { return std::to_string(number); }

std::string shown(ExitCode code) { return shown_exit_code(code.code); }

std::string shown_bytes(const std::string &bytes) { return escaped(bytes, 60); }

Context::Context(std::string label) { contexts.push_back(std::move(label)); }
Context::~Context() {
  if (!contexts.empty())
    contexts.pop_back();
}

std::string placed(const Place &where, const std::string &text) {
  std::string file = where.file;
  if (file.rfind("./", 0) == 0)
    file.erase(0, 2);
  std::string labels;
  for (const auto &label : contexts)
    if (!label.empty())
      labels += label + ": ";
  return file + ":" + std::to_string(where.line) + ": " + labels + text;
}

void reached(const Place &where) { last_reached = where; }

void differ(Differences &differences, const Place &where, const std::string &text) {
  reached(where);
  differences.push_back(placed(where, text));
}

void check_wine_differs(Differences &differences, const Place &where, bool wine_differs, bool holds,
                        const std::string &text) {
  reached(where);
  if (wine_differs && holds)
    differ(differences, where,
           "unexpected pass: marked as where Wine differs from Windows (" + text + "), this Wine does as Windows does");
  else if (!wine_differs && !holds)
    differ(differences, where, text);
}

std::string shown_exit_code(DWORD code) {
  // The statuses with which Windows ends a process that crashed or could
  // not start, where no dialog holds it (SetErrorMode above).
  static const std::map<DWORD, const char *> statuses = {
      {0xc0000005, "an access violation: it crashed"},
      {0xc000001d, "an illegal instruction: it crashed"},
      {0xc0000094, "a division by zero: it crashed"},
      {0xc00000fd, "a stack overflow: it crashed"},
      {0xc0000409, "a stack buffer overrun: it ended itself"},
      {0xc0000135, "a DLL that it imports was not found"},
      {0xc0000139, "a function that it imports was not found"},
      {0xc0000142, "a DLL failed to initialize"},
      {0xc000007b, "not a valid image for this Windows"},
  };
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(code));
  const auto known = statuses.find(code);
  return known == statuses.end() ? text : std::string(text) + " (" + known->second + ")";
}

void check_keys(Differences &differences, const Place &where, const std::vector<std::string> &expected,
                const std::vector<std::string> &found, const std::string &what) {
  check_eq(differences, where, removal::normalized(expected), removal::normalized(found), what);
}

}  // namespace conformance
