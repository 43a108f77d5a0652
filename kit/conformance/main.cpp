// vdtunreg-conformance [--group NAME] [--list] [--no-skip] [--clean-up] [--trace FILE] [--report FILE] [PROGRAM]
//
// Proves a vdtunreg.exe (by default the one beside this program) on the
// Windows it runs on: for each case it seeds both halves of the class root,
// the machine's and the user's own, with the registry API, starts the
// program from an exact Windows command line, and checks its full exit
// code, every byte it writes, its working directory, and the keys it leaves
// in each half; then it removes all it made.  The standard-user group runs
// it as a throwaway local standard user, made for the run and removed with
// its profile.  Under
// Wine, given the file that its own standard error goes to (--trace), it
// checks the program's exact RegDeleteKeyA calls from Wine's relay trace
// too.  One line a case, then "N passed, N failed".  Exit status 0 when
// every case passes, 1 when any fails, 2 when it could not run.
//
// The cases are in cases.cpp, the standard user they run as in
// standard_user.cpp, the groups of cases in groups.h.
#include "cases.h"
#include "groups.h"
#include "standard_user.h"

#include <cstdio>

using namespace conformance;
using namespace cases;
using registry::Half;

namespace {

const char Usage[] =
    "usage: vdtunreg-conformance [--group NAME] [--list] [--no-skip] [--clean-up] [--trace FILE] [--report FILE]\n"
    "       [PROGRAM]\n"
    "  Proves PROGRAM (by default the vdtunreg.exe beside this program) on this machine.\n"
    "  It must run as administrator: it writes test keys under HKEY_LOCAL_MACHINE\\Software\\Classes\n"
    "  and HKEY_CURRENT_USER\\Software\\Classes, refuses to start if any key of those names is\n"
    "  already there, and removes all it made; the standard-user group makes a local standard user\n"
    "  with a random name and password for the run, and deletes it with its profile.\n"
    "  --group NAME   run only this group of cases\n"
    "  --list         list the cases, and change nothing\n"
    "  --no-skip      a case that cannot run here fails, saying why, in place of being skipped\n"
    "  --clean-up     remove what a stopped run left, as every start does, and run no case\n"
    "  --trace FILE   under Wine: the file this program's standard error goes to, for the exact calls\n"
    "  --report FILE  write the calls and the keys left of every case to FILE (needs --trace)\n"
    "Exit status: 0 every case passed (with --clean-up: nothing is left), 1 a case failed, 2 it could not run.\n";

int run(int argc, wchar_t **argv) {
  const Arguments arguments = parse_arguments(argc, argv, {L"--group", L"--trace", L"--report"}, Usage);
  const std::wstring group = arguments.value(L"--group"), trace_path = arguments.value(L"--trace"),
                     report_path = arguments.value(L"--report");
  if (arguments.words.size() > 1)
    cannot_run(std::string("one program at a time\n") + Usage);
  program = arguments.words.empty() ? own_folder() + L"vdtunreg.exe" : arguments.words[0];
  wchar_t full[MAX_PATH];
  if (GetFullPathNameW(program.c_str(), MAX_PATH, full, nullptr))
    program = full;

  std::vector<Test> tests = all_tests();
  check_groups(tests, {std::begin(Groups), std::end(Groups)});
  tests = select_group(std::move(tests), group);
  if (arguments.list) {
    list_tests(tests);
    return 0;
  }

  // Nothing is written before every check has passed.
  const DWORD attributes = GetFileAttributesW(program.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    cannot_run("there is no program " + narrow(program) + " to prove");
  if (!report_path.empty() && trace_path.empty())
    cannot_run("--report writes the calls of each case, which need --trace");
  Trace relay(trace_path);
  check_trace(trace_path, relay);
  make_ready(registry::foreign_keys, "a test machine where they are not",
             "it writes its test keys under HKEY_LOCAL_MACHINE\\Software\\Classes, which this process may not change",
             {program});
  if (!wine_version()) {
    std::string failed;
    const auto removed = remove_leftover_users(&failed);
    for (const auto &user : removed)
      std::printf("removed what an interrupted run of this program left: %s\n", user.c_str());
    if (!failed.empty())
      cannot_run(failed);
  }
  if (arguments.clean_up) {
    std::printf("vdtunreg-conformance: nothing that a run of it made is left\n");
    return 0;
  }
  FILE *report_file = nullptr;
  if (!report_path.empty() && !(report_file = _wfopen(report_path.c_str(), L"wb")))
    cannot_run("cannot write the report " + narrow(report_path));

  // Known before any case, as the per-user cases' answers rest on it; with
  // no key of these names left in either half, the probe's is the only one.
  merges = registry::class_root_merges();

  catch_interrupts();
  if (relay.open()) {
    trace = &relay;
    registry::trace_only(L"RegDeleteKeyA", program.substr(program.find_last_of(L'\\') + 1));
  }
  report = report_file;

  std::printf("vdtunreg-conformance: proving %s\n", narrow(program).c_str());
  if (trace)
    std::printf("on Wine %s: the exact RegDeleteKeyA calls are checked, from its relay trace\n", wine_version());
  else if (wine_version())
    std::printf("on Wine %s, without --trace: effects only, the exact calls are not checked\n", wine_version());
  else
    std::printf("on Windows: effects only; the exact calls are checked under Wine\n");
  if (merges)
    std::printf("HKEY_CLASSES_ROOT merges HKEY_CURRENT_USER\\Software\\Classes over the machine's: "
                "the per-user cases are checked against the merged class root\n");
  else
    std::printf("HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\\Software\\Classes alone, not merged with the user's: "
                "the per-user cases are checked against that, and the user's keys must stay as they were\n");
  std::fflush(stdout);

  const int status = run_tests(
      tests,
      [] {
        Differences differences;
        for (const Half half : {Half::machine, Half::user})
          check_keys(differences, HERE, {}, registry::keys_left(half),
                     "keys there before the case in " + std::string(registry::name_of(half)));
        return differences;
      },
      [] {
        if (trace) {
          std::string ignored;
          trace->calls_since_last(&ignored);  // whatever the case did not read is not the next one's
        }
        return registry::remove_all();
      },
      clean_up, arguments.no_skip);
  if (report_file)
    std::fclose(report_file);
  return status;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  return run_off_the_main_thread([&] { return run(argc, argv); });
}

