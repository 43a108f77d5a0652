// The starts that vdtunreg-installer-conformance.exe makes, read from Wine's
// process trace of a run: the run's own trace (RunTrace.Starts, which
// installer.<arch>.<group>.starts runs with its trace and group), and
// small traces that break one rule each, which the check must fail by that
// rule, beside a right one that it must pass.
#include "starts.h"

#include <checks.h>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace {

// Hands traces to starts::check_file and compares the failures it returns with the ones expected,
// so reading a trace and judging its starts are tested together. RunTrace takes its trace and
// group from settings and passes on whatever failures come back. WrongTrace writes each row of
// wrong_traces to a file of its own and wants exactly one failure, while RightTrace puts one
// shared trace through the check once per group and wants none. right_msi has to stay defined
// above right_trace and wrong_traces, because both are built from it when the program's globals
// are initialized, in the order of their definitions.
TEST(RunTrace, Starts) {
  // The group decides only which starts are counted. The rules on switches, System32 paths and
  // handle lists hold for every start in the trace, whichever group ran.
  const std::string group = checks::setting("VDTUNREG_GROUP");
  const auto checked = starts::check_file(checks::setting("VDTUNREG_TRACE"), group);
  // ADD_FAILURE does not end the test, so one run reports every failure of the trace.
  for (const auto &failure : checked.failures)
    ADD_FAILURE() << failure;
  // With no failures the count is at least 1, since check adds a failure of its own when it
  // counted no start of the group. Only starts with a process id are counted.
  if (checked.failures.empty())
    std::cout << checked.group_starts << " starts of the " << group
              << " installers, each with its switches and its handle list\n";
}

// Lines as Wine 8 writes them; each thread's start is followed by its
// handle list and the process it started, with other threads' lines in
// between.
const std::string right_msi =
    R"(0104:trace:process:CreateProcessInternalW app L"C:\\windows\\system32\\msiexec.exe" cmdline L"msiexec.exe /norestart /L*v+ \"Z:\\logs\\msi.case.log\" /i \"Z:\\kit\\msi-vdtunreg.msi\" /qn"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 010c tid 0110
)";

// Holds one counted start for each group: msiexec with /i, inno-vdtunreg-setup.exe and
// uninstall.exe. The rest are near misses that must pass. reg.exe has no handle list, which is
// asked of installers and uninstallers alone. inno-vdtunreg-setup.tmp lacks both switches and a
// list, but the inno pattern wants a name ending in .exe. The lines of threads 0104 and 0140 are
// interleaved, and a warning stands between the uninstaller's start and its list, so the reader
// has to pair lines by thread and not by position.
const std::string right_trace =
    "0024:fixme:ntdll:NtQuerySystemInformation info_class SYSTEM_PERFORMANCE_INFORMATION\n" + right_msi +
    // Wine's own removal of the older version, from its Windows Installer
    // service, by name and with no switches; and a program that the
    // example's cmd script starts, its System32 path doubled as cmd joins
    // it.
    R"(0130:trace:process:CreateProcessInternalW app (null) cmdline L"msiexec /qn /i {9EBD217E-0FAF-52B5-8E91-30D7C32F1FFA} REMOVE=ALL"
0130:trace:process:CreateProcessInternalW started process pid 0134 tid 0138
0104:trace:process:CreateProcessInternalW app L"C:\\windows\\system32\\cmd.exe" cmdline L"cmd.exe /d /c \"\"Z:\\kit\\vardelmont-removal-check.cmd\" 0\""
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0140:trace:process:CreateProcessInternalW app L"C:\\windows\\System32\\\\reg.exe" cmdline L"\"C:\\windows\\System32\\reg.exe\" query \"HKLM\\Software\\Classes\\.vdt\"  "
0104:trace:process:CreateProcessInternalW started process pid 0144 tid 0148
0140:trace:process:CreateProcessInternalW started process pid 014c tid 0150
0104:trace:process:CreateProcessInternalW app (null) cmdline L"\"Z:\\kit\\inno-vdtunreg-setup.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 0158 tid 015c
0160:trace:process:CreateProcessInternalW app (null) cmdline L"\"C:\\users\\root\\Temp\\is-PMK9T.tmp\\inno-vdtunreg-setup.tmp\" /SL5=\"$10048,Z:\\kit\\inno-vdtunreg-setup.exe\" /VERYSILENT"
0160:trace:process:CreateProcessInternalW started process pid 0164 tid 0168
0104:trace:process:CreateProcessInternalW app (null) cmdline L"\"C:\\Program Files\\Vardelmont\\uninstall.exe\" /S"
0104:warn:process:CreateProcessInternalW (L"C:\\Program Files\\Vardelmont\\uninstall.exe",...): ignoring some flags in 4000000
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 0170 tid 0174
)";

// One trace that breaks one rule. The name serves as the test's name and as its folder's, so it
// must be unique and keep to letters, digits and underscores, as GoogleTest requires of parameter
// names.
struct Wrong {
  const char *name;
  const char *group;
  std::optional<std::string> trace;  // none: no trace file at all
  const char *failure;               // what the one failure says
};

// Each row must give one failure and no more. A row whose fault lies in a start that does not
// count for its group therefore begins with right_msi: in cmd_by_name, cmd.exe counts for no
// group, and without the msiexec start before it check would add that no msi installer started. In
// the same way trace_ends_before_handle_list has a complete start first. In
// msiexec_verbose_log_without_its_file the switch is the last word, so no word is left to be its
// file. In group_start_that_started_nothing the only process id belongs to thread 0108, so neither
// start of 0104 counts.
const Wrong wrong_traces[] = {
    {"msiexec_without_norestart", "msi",
     R"(0104:trace:process:CreateProcessInternalW app L"C:\\windows\\system32\\msiexec.exe" cmdline L"msiexec.exe /L*v+ \"Z:\\logs\\msi.case.log\" /i \"Z:\\kit\\msi-vdtunreg.msi\" /qn"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 010c tid 0110
)",
     "msiexec without /norestart and a verbose log"},
    {"msiexec_removal_without_verbose_log", "msi",
     R"(0104:trace:process:CreateProcessInternalW app L"C:\\windows\\system32\\msiexec.exe" cmdline L"msiexec.exe /norestart /L* \"Z:\\logs\\msi.case.log\" /x {9EBD217E-0FAF-52B5-8E91-30D7C32F1FFA} /qn"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 010c tid 0110
)",
     "msiexec without /norestart and a verbose log"},
    {"msiexec_verbose_log_without_its_file", "msi",
     R"(0104:trace:process:CreateProcessInternalW app L"C:\\windows\\system32\\msiexec.exe" cmdline L"msiexec.exe /norestart /i \"Z:\\kit\\msi-vdtunreg.msi\" /qn /L*v"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 010c tid 0110
)",
     "msiexec without /norestart and a verbose log"},
    {"msiexec_by_name", "msi",
     R"(0104:trace:process:CreateProcessInternalW app (null) cmdline L"msiexec.exe /norestart /L*v+ \"Z:\\logs\\msi.case.log\" /i \"Z:\\kit\\msi-vdtunreg.msi\" /qn"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 010c tid 0110
)",
     "not started by its System32 path (application (null))"},
    {"cmd_by_name", "msi", right_msi + R"(0104:trace:process:CreateProcessInternalW app (null) cmdline L"cmd.exe /d /c \"\"Z:\\kit\\vardelmont-removal-check.cmd\" 0\""
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 0114 tid 0118
)",
     "not started by its System32 path (application (null))"},
    // The application is what runs, whatever the command line names.
    {"reg_from_another_folder", "msi", right_msi + R"(0140:trace:process:CreateProcessInternalW app L"Z:\\kit\\reg.exe" cmdline L"\"C:\\windows\\System32\\reg.exe\" query \"HKLM\\Software\\Classes\\.vdt\""
0140:trace:process:CreateProcessInternalW started process pid 014c tid 0150
)",
     "not started by its System32 path (application \"Z:\\kit\\reg.exe\")"},
    {"inno_installer_without_suppressmsgboxes", "inno",
     R"(0104:trace:process:CreateProcessInternalW app (null) cmdline L"\"Z:\\kit\\inno-vdtunreg-setup.exe\" /VERYSILENT /NORESTART"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 0158 tid 015c
)",
     "Inno Setup without /SUPPRESSMSGBOXES and /NORESTART"},
    {"inno_uninstaller_without_norestart", "inno",
     R"(0104:trace:process:CreateProcessInternalW app (null) cmdline L"\"C:\\Program Files\\Vardelmont\\unins000.exe\" /SILENT /SUPPRESSMSGBOXES"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 0158 tid 015c
)",
     "Inno Setup without /SUPPRESSMSGBOXES and /NORESTART"},
    {"installer_without_handle_list", "nsis",
     R"(0104:trace:process:CreateProcessInternalW app (null) cmdline L"\"Z:\\kit\\nsis-vdtunreg-setup.exe\" /S"
0104:trace:process:CreateProcessInternalW started process pid 0170 tid 0174
)",
     "started without a handle list of its three standard handles"},
    // The list that another thread gives its own start is not this one's.
    {"handle_list_of_another_thread", "nsis",
     R"(0104:trace:process:CreateProcessInternalW app (null) cmdline L"\"Z:\\kit\\nsis-vdtunreg-setup.exe\" /S"
0174:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 0170 tid 0174
)",
     "started without a handle list of its three standard handles"},
    {"handle_list_of_four", "inno",
     R"(0104:trace:process:CreateProcessInternalW app (null) cmdline L"\"Z:\\kit\\inno-vdtunreg-setup.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 4.
0104:trace:process:CreateProcessInternalW started process pid 0158 tid 015c
)",
     "started with a handle list of 4 handles, not of its three standard handles"},
    {"trace_ends_before_handle_list", "nsis",
     R"(0104:trace:process:CreateProcessInternalW app (null) cmdline L"\"Z:\\kit\\nsis-vdtunreg-setup.exe\" /S"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 0170 tid 0174
0104:trace:process:CreateProcessInternalW app (null) cmdline L"\"C:\\Program Files\\Vardelmont\\uninstall.exe\" /S"
)",
     "the trace ends before the handle list of"},
    {"no_installer_of_the_group", "nsis", right_msi, "no nsis installer or uninstaller started"},
    // A start that Windows refused (no process started) starts nothing.
    {"group_start_that_started_nothing", "nsis",
     R"(0104:trace:process:CreateProcessInternalW app (null) cmdline L"\"Z:\\kit\\nsis-vdtunreg-setup.exe\" /S"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW app (null) cmdline L"\"Z:\\kit\\nsis-vdtunreg-setup.exe\" /S"
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0108:trace:process:CreateProcessInternalW started process pid 0170 tid 0174
)",
     "no nsis installer or uninstaller started"},
    // Wine traces a string's first 290 or so characters.
    {"msiexec_cut_short_before_its_action", "msi",
     right_msi + R"(0104:trace:process:CreateProcessInternalW app L"C:\\windows\\system32\\msiexec.exe" cmdline L"msiexec.exe /norestart /L*v+ \"Z:\\a\\very\\deep\\folder\\of\\logs\\msi.case.log\" /q"...
0104:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
0104:trace:process:CreateProcessInternalW started process pid 0114 tid 0118
)",
     "msiexec, whose install or removal the trace cuts off: it shows no /i or /x"},
    {"garbled_start", "msi",
     right_msi + R"(0104:trace:process:CreateProcessInternalW app L"C:\\windows\\system32\\msiexec.exe cmdline L"msiexec.exe"
)",
     "is no start as Wine traces one"},
    {"not_traced", "msi", "0024:fixme:ntdll:NtQuerySystemInformation info_class SYSTEM_PERFORMANCE_INFORMATION\n",
     "shows no program started: was it traced with +process?"},
    {"no_trace", "msi", std::nullopt, "its installer test did not run"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Wrong.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Wrong &wrong, std::ostream *out) { *out << wrong.name; }

// The trace, as a file of its own where the case has one.
std::filesystem::path trace_file(const std::string &name, const std::optional<std::string> &trace) {
  // The file has the same name in every case, so the folder alone keeps the cases apart. It has to
  // start out empty: a run.trace left from an earlier run would give no_trace a file to find.
  const auto folder = checks::fresh_folder(name);
  if (trace)
    checks::write_file(folder / "run.trace", *trace);
  // The path is returned even where nothing was written, which is how no_trace reaches the check
  // for a missing file.
  return folder / "run.trace";
}

// Has no state of its own. It gives TEST_P its parameter type and ties the test to the
// instantiation below by its name.
class WrongTrace : public testing::TestWithParam<Wrong> {};

// Goes through check_file and not check, since some rows fail before any start is judged: no_trace
// at the missing file, garbled_start at the exception from reading, not_traced at the empty list
// of starts.
TEST_P(WrongTrace, Fails) {
  const Wrong &wrong = GetParam();
  const auto file = trace_file(wrong.name, wrong.trace);
  const auto checked = starts::check_file(file, wrong.group);
  // Asserted, because the lines below read failures[0]. A second failure would mean that the row
  // breaks another rule too, and none at all that the rule is not enforced.
  ASSERT_EQ(checked.failures.size(), 1u) << "expected the one failure \"" << wrong.failure << "\", found:\n"
                                         << testing::PrintToString(checked.failures);
  // Searched for as a part, since the message has the file and line before it and the command line
  // after it. For handle_list_of_four the count 4 is not 3, so check joins "started with a handle
  // list of ", "4" and " handles, not of its three standard handles", which contains the row's
  // text.
  EXPECT_NE(checked.failures[0].find(wrong.failure), std::string::npos)
      << "expected \"" << wrong.failure << "\", found: " << checked.failures[0];
  // Each way out of check_file puts the path in its message, so this holds for a missing or
  // unreadable trace as well as for a single bad start.
  EXPECT_NE(checked.failures[0].find(file.string()), std::string::npos)
      << "the failure does not name " << file << ": " << checked.failures[0];
}

// Names each case after its row, as in Cases/WrongTrace.Fails/msiexec_by_name, so that one rule
// can be run by a filter.
INSTANTIATE_TEST_SUITE_P(Cases, WrongTrace, testing::ValuesIn(wrong_traces),
                         [](const testing::TestParamInfo<Wrong> &info) { return std::string(info.param.name); });

// The parameter is the group, which is also the case's name.
class RightTrace : public testing::TestWithParam<const char *> {};

// The same trace has to pass for all three groups. A start wrongly failed would show in each of
// them, while a start wrongly left out of the count would show only in its own group's case.
TEST_P(RightTrace, Passes) {
  // The prefix gives folders such as right-nsis, apart from those of the wrong traces.
  const auto file = trace_file(std::string("right-") + GetParam(), right_trace);
  const auto checked = starts::check_file(file, GetParam());
  // Compared with an empty list, and not by its size, so that a mismatch prints the failures
  // themselves.
  EXPECT_EQ(checked.failures, std::vector<std::string>{});
}

// These are the three groups that check accepts. Any other name gives a failure before a start is
// looked at.
INSTANTIATE_TEST_SUITE_P(Cases, RightTrace, testing::Values("nsis", "msi", "inno"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace
