// How a run of cases goes and is reported, in the Windows test programs
// vdtunreg-conformance and vdtunreg-installer-conformance: the command line,
// Ctrl+C, the checks before a run changes the machine, the cases and their
// differences, and the text that those show.
#ifndef VDTUNREG_HARNESS_H
#define VDTUNREG_HARNESS_H

#include "removal_cases.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace conformance {

using removal::Call;

// A manual-reset event, made before main runs and never set until
// catch_interrupts() has run: then Ctrl+C or Ctrl+Break sets it, the run in
// progress is ended, and the program cleans up and stops.
extern HANDLE interrupted;
void catch_interrupts();

// Runs a program's work on a thread of its own while the main thread only
// waits for it, and returns its exit status.  First it sets the error mode
// that every process it starts inherits: no dialog for a crash or a DLL
// that does not load, which would hold a case until its time limit; the
// process ends, and its status (0xc0000005, 0xc0000135) is its exit code.  Wine hands Ctrl+C to a
// process as a Unix signal on its main thread, whose handler starts a
// thread; where it lands in the fork() of a CreateProcess, it waits for a
// lock that fork() holds, and the program hangs.  A waiting thread holds
// none.  On Windows the handler has a thread of its own either way.
int run_off_the_main_thread(const std::function<int()> &work);

// What a wait ends on besides its own limit: Ctrl+C, in a case; nothing
// while a clean-up runs (a CleaningUp lives), which keeps its own limits,
// as Ctrl+C must not end the removal of what the case made.
HANDLE stop_waiting();
struct CleaningUp {
  CleaningUp();
  ~CleaningUp();
  CleaningUp(const CleaningUp &) = delete;
  CleaningUp &operator=(const CleaningUp &) = delete;
};

// UTF-16 and UTF-8, for the registry's and the console's strings.
std::wstring wide(const std::string &text);
std::string narrow(const std::wstring &text);

// The version of the Wine this runs on, or nullptr on Windows.
const char *wine_version();

// This program's own folder, with its final backslash.
std::wstring own_folder();

// Says why the program cannot run, on standard error, and exits 2.
[[noreturn]] void cannot_run(const std::string &why);

// The command line: --list, --no-skip, the options that take a value (each
// given at most once), and the other words in order.  /?, -h or --help
// print the usage and exit 0; an unknown option, or one without its value,
// stops the program with the usage.
struct Arguments {
  bool list = false;
  bool no_skip = false;  // a case that cannot run fails, as where CI needs every case
  bool clean_up = false;  // only remove what a stopped run left, as a start does, and run no case
  std::map<std::wstring, std::wstring> values;
  std::vector<std::wstring> words;

  // The value of OPTION, or "" when it was not given.
  std::wstring value(const wchar_t *option) const {
    const auto found = values.find(option);
    return found == values.end() ? std::wstring() : found->second;
  }
};
Arguments parse_arguments(int argc, wchar_t **argv, const std::vector<std::wstring> &value_options,
                          const char *usage);

// Takes the lock that lets one run of either kit program change this
// machine at a time, held until this program ends: a named mutex in the
// global namespace that only the administrators and SYSTEM may open.
// Stops the program (exit 2) where another run holds it, where someone
// other than an administrator made it, or where it cannot be taken.
void hold_the_machine();

// What a program checks before it changes anything: that it runs elevated
// (else it says why it must: WHY_ELEVATED); that no other run of either
// kit program is in progress (hold_the_machine); that no one else may
// change the programs that it starts, their folders, or those folders'
// places in their parents (STARTS, with this program itself); that
// nothing of its names is there that it did not make (FOUND, each named;
// else it names them and says to run it on WHERE), once EARLIER_RUN, where
// given, has removed what a run of this program that was killed left (it
// says so; "" or what it could not remove); and it removes the keys that
// an interrupted run of either program left, saying so.  Stops the program
// where one fails.
void make_ready(const std::function<std::vector<std::string>()> &found, const std::string &where,
                const std::string &why_elevated, const std::vector<std::wstring> &starts,
                const std::function<std::string()> &earlier_run = nullptr);

// What differed in a case, one line each; none when it passed.
using Differences = std::vector<std::string>;

// Where a check is in the kit's source, as Wine's tests name theirs.
struct Place {
  const char *file;
  int line;
};
#define HERE (::conformance::Place{__FILE__, __LINE__})

// A label that every difference found while it lives is put under, as
// Wine's winetest_push_context: the row of a table of cases, the run of a
// case that runs the program more than once.  Labels nest, outermost first:
// "file:line: row: run: text".  An empty label adds none.
class Context {
 public:
  explicit Context(std::string label);
  ~Context();
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;
};

// A difference as it is printed: "file:line: text", the file as the source
// tree names it, under the labels of the contexts that live.
std::string placed(const Place &where, const std::string &text);

// Records WHERE as the last check that the running case reached, which a
// case stopped by an error names, as Wine's exception filter names the
// last test seen.  Every check records its own place, and so does every
// helper that is handed the case's.
void reached(const Place &where);

// Adds a difference found at WHERE; DIFFER, one found at its own line.
void differ(Differences &differences, const Place &where, const std::string &text);
#define DIFFER(differences, text) ::conformance::differ((differences), HERE, (text))

// A check that Wine is known to fail where Windows passes, as Wine's own
// tests mark one todo_wine_if: on such a Wine (WINE_DIFFERS), a check that
// fails is what that Wine does, and one that holds is a difference, an
// unexpected pass, for that Wine now does as Windows does and the mark
// must go.  Elsewhere a check that fails is the difference TEXT.
void check_wine_differs(Differences &differences, const Place &where, bool wine_differs, bool holds,
                        const std::string &text);
#define CHECK_WINE_DIFFERS(differences, wine_differs, holds, text) \
  ::conformance::check_wine_differs((differences), HERE, (wine_differs), (holds), (text))

// Thrown by a case that cannot be checked on this Windows, with the
// reason: it is reported as skipped, and never counts as passed.
struct NotRun {
  std::string why;
};

// Thrown by a case whose machine could not be made as it needs, with what
// failed and, where it was found by a check, where: it fails as such, as
// its answer would say nothing of the program.
struct NotSetUp {
  std::string what;
  Place where = {nullptr, 0};
};

struct Test {
  std::string group, name;
  std::function<Differences()> body;
  std::string full_name() const { return group + "." + name; }
};

// Stops the program where a test is in none of GROUPS, its program's
// list in kit/groups.cmake, from which the Wine tests run each group.
void check_groups(const std::vector<Test> &tests, const std::vector<std::string> &groups);

// The tests of one group, or all of them for ""; stops the program, naming
// the groups, when there is no such group.
std::vector<Test> select_group(std::vector<Test> tests, const std::wstring &group);

// Prints each test's full name, one a line.
void list_tests(const std::vector<Test> &tests);

// The full name of the case that is running, or "" between cases.
std::string current_case();

// A line printed below the running case's result, whatever it is: what
// the case met on its way that a reader should know (a wait, a restart
// that Windows asked for).
void note(const std::string &line);

// Runs each test in turn until Ctrl+C: BEFORE says what is wrong with the
// machine before a case (its lines fail the case, which then does not run);
// AFTER puts the machine back after each and says what it could not, and
// AT_END, once the cases are done or interrupted, all of the run.  Ctrl+C
// ends neither.  Prints one line a case, "group.case: pass", "FAIL" with
// what differed indented below, or "skip" with why (with NO_SKIP, a FAIL
// that says why it did not run), and its notes below that, then "N passed,
// N failed" (and ", N skipped"), and last, where it was interrupted or
// AT_END could not remove all, a line that says so and what is left.
// Returns the exit status: 0 when every case that ran passed and all is
// removed, 1 when one failed or something is left, 2 when interrupted.
int run_tests(const std::vector<Test> &tests, const std::function<Differences()> &before,
              const std::function<std::string()> &after, const std::function<std::string()> &at_end,
              bool no_skip);

// Text for the lines of a difference.
std::string shown(const std::vector<std::string> &keys);
std::string shown(const std::vector<Call> &calls);
std::string shown(const std::string &text);  // in quotes, as shown_bytes() writes it, whole
std::string shown(long long number);
std::string shown_bytes(const std::string &bytes);
// An exit code as Windows writes one: 0x and eight hex digits, and what
// it means where it is the status of a process that Windows ended (a
// crash, a DLL that did not load).
std::string shown_exit_code(DWORD code);

// An exit code, which shown() writes as shown_exit_code() does.
struct ExitCode {
  DWORD code;
  friend bool operator==(ExitCode a, ExitCode b) { return a.code == b.code; }
};
std::string shown(ExitCode code);

// The type that a check's expected value is taken as, so that FOUND, a
// DWORD, say, is checked against the literal 0 as a DWORD.
template <typename T>
struct Same {
  using type = T;
};

// Adds a difference found at WHERE where FOUND is not EXPECTED, with both
// as shown() writes them: "WHAT: expected ...", and "found ..." below it.
// A type that shown() does not write does not compile.
template <typename T>
void check_eq(Differences &differences, const Place &where, const typename Same<T>::type &expected,
              const T &found, const std::string &what) {
  reached(where);
  if (!(found == expected))
    differ(differences, where, what + ": expected " + shown(expected) + "\n      found    " + shown(found));
}
// The same, at the line of the check: CHECK_EQ(differences, 1u,
// entries.size(), "uninstall entries").
#define CHECK_EQ(differences, expected, found, what) \
  ::conformance::check_eq((differences), HERE, (expected), (found), (what))

// Adds a difference found at WHERE where the keys FOUND are not those
// EXPECTED, as the registry compares their names, with both shown.
void check_keys(Differences &differences, const Place &where, const std::vector<std::string> &expected,
                const std::vector<std::string> &found, const std::string &what);

}  // namespace conformance

#endif
