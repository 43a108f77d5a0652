// vdtunreg-installer-conformance [--group NAME] [--list] [--no-skip] [--clean-up] [--trace FILE] [--logs DIR] [PATH...]
//
// Proves the three installer examples, built around vdtunreg.exe, on the
// Windows it runs on, as an installer author's users run them: each is
// installed silently to its default folder, for all users or for the
// current user, the registration seeded or changed as a case needs, and the
// product removed as winget removes it, from the command line that its
// uninstall entry holds, waited for to the end.  Then it checks the keys
// left in both halves of the class root, the files left, the uninstall
// entries, and what a recorder in vdtunreg.exe's place saw of its start.
// Everything it installed is removed after each case.
//
// The installers are those beside this program, named as the build names
// them; each PATH replaces the one of the same file name (a folder: all
// that it holds).  Under Wine, given the file that its own standard error
// goes to (--trace), it reads Explorer's notices from Wine's relay trace.
// Every msiexec run writes a verbose log, one file a case in one folder,
// and a case that fails shows the end of its log.  One line a case, then
// "N passed, N failed".  Exit status 0 when every case passes, 1 when any
// fails, 2 when it could not run.
//
// The steps that the cases share are in installer.cpp, and what they ask of
// Windows Installer itself in windows_installer.cpp; each installer's own
// cases in nsis.cpp, msi.cpp and inno.cpp; the examples' post-checks in
// post_check.cpp; NSIS's and Inno Setup's own removal in removal_by_flags.cpp;
// the comparison of the Windows Installer packages given with the kit's
// own in msi_tables.cpp; the groups of cases in groups.h.
#include "groups.h"
#include "installer.h"

#include <cstdio>

using namespace conformance;
using namespace installer;

namespace {

const char Usage[] =
    "usage: vdtunreg-installer-conformance [--group NAME] [--list] [--no-skip] [--clean-up] [--trace FILE] "
    "[--logs DIR] [PATH...]\n"
    "  Proves the Vardelmont installers beside this program (each PATH replaces the one of that\n"
    "  file name; a folder, every one it holds) on this machine: installs, changes and removes\n"
    "  each product, and checks what is left.  Run it elevated, on a throwaway test machine where\n"
    "  Vardelmont is not installed: it refuses to start where the product, its uninstall entry\n"
    "  or the .vdt registration is there, and removes all that it installs.\n"
    "  --group NAME   run only this group of cases: nsis, msi, inno, or msi-tables (the Windows Installer\n"
    "                 packages given in place of the kit's, compared with the kit's own)\n"
    "  --list         list the cases, and change nothing\n"
    "  --no-skip      a case that cannot run here fails, saying why, in place of being skipped\n"
    "  --clean-up     remove what a stopped run left, as every start does, and run no case\n"
    "  --trace FILE   under Wine: the file this program's standard error goes to, for Explorer's notices\n"
    "  --logs DIR     the folder of the Windows Installer logs, one a case (by default \"logs\" beside this program)\n"
    "Exit status: 0 every case passed (with --clean-up: nothing is left), 1 a case failed, 2 it could not run.\n";

// Whether this is 64-bit Windows, where this 32-bit program runs under
// WoW64: IsWow64Process2 where Windows has it (Windows 10 1709 and later),
// which sees an x86 program on Arm64 too, where IsWow64Process answers
// FALSE; IsWow64Process before that.
bool on_64_bit_windows() {
  using IsWow64Process2Function = BOOL(WINAPI *)(HANDLE, USHORT *, USHORT *);
  const auto is_wow64_process_2 = reinterpret_cast<IsWow64Process2Function>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2")));
  USHORT process = 0, native = 0;
  if (is_wow64_process_2 && is_wow64_process_2(GetCurrentProcess(), &process, &native))
    return process != IMAGE_FILE_MACHINE_UNKNOWN;
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// Each case, its log begun afresh, and the end of its log shown when it
// fails.
std::vector<Test> all_tests() {
  std::vector<Test> tests;
  for (const Example &e : examples()) {
    auto shared = shared_tests(e);
    tests.insert(tests.end(), shared.begin(), shared.end());
    auto own = e.kind == Kind::nsis ? nsis_tests() : e.kind == Kind::msi ? msi_tests() : inno_tests();
    tests.insert(tests.end(), own.begin(), own.end());
  }
  auto tables = msi_table_tests();
  tests.insert(tests.end(), tables.begin(), tables.end());
  for (auto &test : tests)
    test.body = [body = test.body, name = test.full_name()] {
      DeleteFileW(log_of_case(name).c_str());
      Differences differences = body();
      if (const std::string tail = log_tail(name, 30); !differences.empty() && !tail.empty())
        differences.push_back(tail);
      return differences;
    };
  return tests;
}

int run(int argc, wchar_t **argv) {
  const Arguments arguments = parse_arguments(argc, argv, {L"--group", L"--trace", L"--logs"}, Usage);
  std::vector<Test> tests = all_tests();
  std::vector<std::string> groups(std::begin(Groups), std::end(Groups));
  groups.push_back(MsiTablesGroup);
  check_groups(tests, groups);
  tests = select_group(std::move(tests), arguments.value(L"--group"));
  if (arguments.list) {
    list_tests(tests);
    return 0;
  }

  find_kit(arguments.words);
  const std::wstring logs = arguments.value(L"--logs");
  keep_logs_in(logs.empty() ? own_folder() + L"logs" : logs);
  machine.on_wine = wine_version() != nullptr;
  machine.windows_64 = on_64_bit_windows();

  const std::wstring trace_path = arguments.value(L"--trace");
  Trace relay(trace_path);
  check_trace(trace_path, relay);
  // Ctrl+C from here on ends what a case runs, never a clean-up, the
  // removal of what a stopped run left included.
  catch_interrupts();
  // What %TEMP% holds before a stopped run's clean-up is not the kit's.
  note_what_temp_holds();
  make_ready(already_there, "a test machine where Vardelmont is not installed",
             "the installers install for the machine, and it writes under HKEY_LOCAL_MACHINE\\Software\\Classes",
             kit_paths(), remove_what_a_killed_run_left);
  // Nothing of a stopped run is left now: the record of it goes.
  if (arguments.clean_up) {
    end_the_record();
    std::printf("vdtunreg-installer-conformance: nothing that a run of it made is left\n");
    return 0;
  }
  record_the_run();
  machine.merges = registry::class_root_merges();
  if (relay.open())
    machine.trace = &relay;

  std::printf("vdtunreg-installer-conformance: proving the installers in %s\n",
              narrow(own_folder()).c_str());
  if (machine.on_wine)
    std::printf("on Wine %s, %d-bit Windows: Wine's own expectations are checked where it differs from Windows "
                "(it answers that a per-user Windows Installer product is in the managed context too)\n",
                wine_version(), machine.windows_64 ? 64 : 32);
  else
    std::printf("on Windows, %d-bit: what Windows does is checked\n", machine.windows_64 ? 64 : 32);
  std::printf("HKEY_CLASSES_ROOT %s\n", machine.merges ? "merges the user's half over the machine's"
                                                       : "is the machine's half alone, not merged with the user's: "
                                                         "the user's keys are expected to stay as they were");
  std::fflush(stdout);

  const int status = run_tests(
      tests,
      [] {
        Differences differences;
        for (const auto &found : already_there())
          DIFFER(differences, "there before the case: " + found);
        return differences;
      },
      clean_up,
      [] {
        // Once all is removed, the next start has nothing to remove.
        const std::string left = clean_up();
        if (left.empty())
          end_the_record();
        return left;
      },
      arguments.no_skip);
  return status;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  return run_off_the_main_thread([&] { return run(argc, argv); });
}
