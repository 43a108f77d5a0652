// The cases of vdtunreg-conformance: each seeds the class root, runs the
// program, and checks what it did and what it left.
#include "cases.h"
#include "standard_user.h"

#include <functional>
#include <memory>
#include <set>

using namespace conformance;
using removal::Case;
using registry::Half;

namespace cases {

std::wstring program;
bool merges = false;
Trace *trace = nullptr;
FILE *report = nullptr;

namespace {

std::wstring quoted_program() { return L"\"" + program + L"\""; }

// Checks one finished run: exit code 0, nothing written, nothing left in
// its working directory, and, where the trace is read, exactly these calls.
// Each difference is put at WHERE, the case's own check.
void check_run(const Place &where, const Run &run, const std::vector<Call> *calls, const std::string &label, Differences &differences,
               std::vector<Call> *traced_calls = nullptr) {
  reached(where);
  const Context run_of(label);
  if (!run.failure.empty())
    differ(differences, where, "the program " + run.failure);
  if (run.exit_code != 0) {
    // A status that says what ended it, or the code in decimal too.
    std::string code = shown_exit_code(run.exit_code);
    if (code.find(' ') == std::string::npos)
      code += " (" + std::to_string(run.exit_code) + ")";
    differ(differences, where, "exit code " + code + ", not 0");
  }
  if (!run.out.empty())
    differ(differences, where, "wrote " + std::to_string(run.out.size()) + " bytes to standard output: " +
                          shown_bytes(run.out));
  if (!run.err.empty())
    differ(differences, where, "wrote " + std::to_string(run.err.size()) + " bytes to standard error: " +
                          shown_bytes(run.err));
  check_eq(differences, where, {}, run.files_left, "files left in its working directory");
  if (trace && calls) {
    std::string error;
    const auto found = trace->calls_since_last(&error);
    if (!error.empty())
      differ(differences, where, "calls: " + error);
    else
      check_eq(differences, where, *calls, found, "calls");
    if (traced_calls)
      *traced_calls = found;
  }
}

void check_keys_left(const Place &where, const std::vector<std::string> &expected, Differences &differences,
                     std::vector<std::string> *left_out = nullptr, Half half = Half::machine) {
  const auto left = registry::keys_left(half);
  check_keys(differences, where, expected, left, "keys left in " + std::string(registry::name_of(half)));
  if (left_out)
    *left_out = left;
}

// Both halves seeded and refused as the case says; "" or what failed.
std::string seed(const Case &c) {
  registry::add_keys(c.keys, Half::machine);
  registry::add_keys(c.user_keys, Half::user);
  return registry::deny_delete(c.refused, Half::machine) + registry::deny_delete(c.user_refused, Half::user);
}

Run run_once(const std::wstring &command_line) { return run_together(program, {command_line}, trace != nullptr)[0]; }

// A registry case: seeded, refused where it says, one run, then checked.
Differences registry_case(const std::string &name, const Case &c, const std::wstring &command_line) {
  Differences differences;
  if (const std::string failed = seed(c); !failed.empty())
    throw NotSetUp{failed, HERE};
  std::vector<Call> calls;
  std::vector<std::string> left;
  check_run(HERE, run_once(command_line), &c.calls, "", differences, &calls);
  check_keys_left(HERE, c.left, differences, &left);
  check_keys_left(HERE, c.user_left, differences, nullptr, Half::user);
  if (report) {
    std::fprintf(report, "case %s\n", name.c_str());
    for (const auto &call : calls)
      std::fprintf(report, "call %ld %s\n", call.result, call.path.c_str());
    for (const auto &key : left)
      std::fprintf(report, "left %s\n", key.c_str());
    std::fprintf(report, "end\n");
  }
  return differences;
}

// The standard user that the standard-user group runs as: made by its
// first case, removed when the program ends (a static's destructor runs on
// exit() too); or why there is none.
std::unique_ptr<StandardUser> standard_user;
std::string no_standard_user;
std::unique_ptr<NotSetUp> standard_user_failed;

StandardUser &the_standard_user() {
  if (!no_standard_user.empty())
    throw NotRun{no_standard_user};
  if (standard_user_failed)
    throw *standard_user_failed;
  if (!standard_user) {
    try {
      standard_user = std::make_unique<StandardUser>();
    } catch (const NotRun &reason) {
      no_standard_user = reason.why;
      throw;
    } catch (const NotSetUp &failed) {
      standard_user_failed = std::make_unique<NotSetUp>(failed);
      throw;
    }
  }
  return *standard_user;
}

// A per-user state, run as a standard user with its profile loaded: the
// machine's keys seeded by this program, which a standard user may not
// delete, and the user's in their own hive, HKEY_USERS\<SID>, which
// HKEY_CURRENT_USER is for their runs.  No refusal is made: the user's own
// rights refuse.  Checked against the merged class root, as only Windows
// runs it.
Differences as_standard_user(const Case &c) {
  StandardUser *user = &the_standard_user();
  // Its profile must still be loaded, or its half would be another's.
  if (const std::string lost = user->lost(); !lost.empty())
    throw NotSetUp{"the standard user: " + lost, HERE};
  Differences differences;
  registry::add_keys(c.keys);
  registry::use_user_hive(user->hive(), user->hive_name());
  if (const std::string not_made = registry::try_add_keys(c.user_keys, Half::user); !not_made.empty()) {
    DIFFER(differences, "could not set the case up: " + not_made);
  } else {
    check_run(HERE, user->run(program, L""), nullptr, "", differences);
    check_keys_left(HERE, c.left, differences);
    check_keys_left(HERE, c.user_left, differences, nullptr, Half::user);
  }
  const std::string failed = registry::remove_all();
  registry::use_user_hive(nullptr, "");
  if (!failed.empty())
    DIFFER(differences, "could not remove the keys it made: " + failed);
  return differences;
}

// Whatever an installer or a person puts on the command line, the run is
// the one without arguments.  Each is the exact line Windows hands over.
std::vector<std::pair<std::string, std::wstring>> command_lines() {
  const std::wstring q = quoted_program();
  std::wstring many = q, longest = q + L" ";
  for (int i = 0; i < 500; ++i)
    many += L" arg";
  longest.append(32766 - longest.size(), L'x');  // Windows takes 32,767 characters with the final NUL
  return {
      {"program_only", q},
      {"program_unquoted", program},
      {"empty_command_line", L""},
      {"help_switches", q + L" /? -h --help"},
      {"uninstaller_switches", q + L" /u /S /quiet /norestart"},
      {"key_names", q + L" HKCR\\.vdt Vardelmont.Document /keep"},
      {"wildcards", q + L" * *.* ?"},
      {"quotes_and_spaces", q + L" \"quoted\" \"two words\" \\\"escaped\\\" \"C:\\Program Files\\Vardelmont\\\\\""},
      {"unbalanced_quote", q + L" \"C:\\Program Files\\Vardelmont"},
      {"empty_argument", q + L" \"\""},
      {"non_ascii", q + L" Gr\u00fc\u00dfe \u6587\u66f8 \U0001F5CE"},
      {"many_arguments", many},
      {"longest_command_line", longest},
  };
}

// A second run, after a complete removal, finds nothing and changes nothing.
Differences after_complete_removal() {
  Differences differences;
  registry::add_keys(removal::full_registration_and({}));
  check_run(HERE, run_once(quoted_program()), &removal::all_deleted, "first run", differences);
  check_run(HERE, run_once(quoted_program()), &removal::nothing_there, "second run", differences);
  check_keys_left(HERE, {}, differences);
  return differences;
}

// Both halves full, run twice.  Merged, each run takes one half's copy;
// else the first takes the machine's and the user's stays.
Differences both_halves_full_twice() {
  const Case &full = removal::find_per_user_case("both_halves_full").as_seen(merges);
  if (const std::string failed = seed(full); !failed.empty())
    throw NotSetUp{failed, HERE};
  Differences differences;
  check_run(HERE, run_once(quoted_program()), &removal::all_deleted, "first run", differences);
  check_keys_left(HERE, full.left, differences);
  check_keys_left(HERE, full.user_left, differences, nullptr, Half::user);
  check_run(HERE, run_once(quoted_program()), merges ? &removal::all_deleted : &removal::nothing_there, "second run",
            differences);
  check_keys_left(HERE, {}, differences);
  check_keys_left(HERE, merges ? std::vector<std::string>{} : full.user_keys, differences, nullptr, Half::user);
  return differences;
}

// Several uninstallers may run it at once.  Only one copy can delete each
// key, and the one that deletes "command" goes on to delete the rest, so
// every copy exits 0 and the registration is gone.
Differences six_copies_at_once() {
  Differences differences;
  registry::add_keys(removal::full_registration_and({}));
  const auto runs = run_together(program, std::vector<std::wstring>(6, quoted_program()), false);
  for (std::size_t i = 0; i < runs.size(); ++i)
    check_run(HERE, runs[i], nullptr, "copy " + std::to_string(i + 1), differences);
  check_keys_left(HERE, {}, differences);
  return differences;
}

// Windows reads the program's manifest before it runs a line of it, and
// refuses to start a program whose manifest it cannot parse; Wine starts
// it all the same.  So the manifest is loaded here as Windows loads it.
Differences activation_context() {
  ACTCTXW context = {};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = program.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(1);  // the process manifest
  const HANDLE loaded = CreateActCtxW(&context);
  Differences differences;
  if (loaded == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DIFFER(differences, "Windows would not start it: its manifest (resource 1) does not load, error " +
                            std::to_string(error) +
                            (error == ERROR_SXS_CANT_GEN_ACTCTX ? " (the side-by-side configuration is incorrect)"
                             : error == ERROR_RESOURCE_TYPE_NOT_FOUND || error == ERROR_RESOURCE_NAME_NOT_FOUND
                                 ? " (it has no manifest)"
                                 : ""));
    return differences;
  }
  ReleaseActCtx(loaded);
  return differences;
}

}  // namespace

std::vector<Test> all_tests() {
  std::vector<Test> tests;
  for (const Case &c : removal::cases)
    tests.push_back({"table", c.name, [&c] { return registry_case("table." + c.name, c, quoted_program()); }});

  for (const auto &[name, line] : command_lines())
    tests.push_back({"command-line", name, [line = line, name = name] {
                       return registry_case("command-line." + name, removal::find_case("full_registration"), line);
                     }});

  tests.push_back({"second-run", "after_complete_removal", after_complete_removal});

  // Both halves of the class root, checked against the class root that
  // this Windows has: merged, or the machine's half alone.
  for (const auto &c : removal::per_user_cases)
    tests.push_back({"per-user", c.name, [&c] {
                       return registry_case("per-user." + c.name, c.as_seen(merges), quoted_program());
                     }});
  tests.push_back({"per-user", "both_halves_full_twice", both_halves_full_twice});

  for (const Case &state : removal::every_state())
    tests.push_back({"every-state", state.name,
                     [state] { return registry_case("every-state." + state.name, state, quoted_program()); }});

  for (int round = 1; round <= 3; ++round)
    tests.push_back({"concurrent", "six_copies_round_" + std::to_string(round), six_copies_at_once});

  tests.push_back({"manifest", "activation_context", activation_context});

  // As a standard user: the user's own copy alone, the machine's alone,
  // and the states of both halves that a standard user's rights decide.
  for (const auto &c : removal::per_user_cases)
    if (c.name == "user_half_only" || c.name.rfind("standard_user_", 0) == 0)
      tests.push_back({"standard-user", c.name, [&c] { return as_standard_user(c.as_seen(true)); }});
  return tests;
}

std::string clean_up() {
  std::string failed;
  if (standard_user) {
    if (const std::string not_removed = standard_user->remove(); !not_removed.empty())
      failed += "the standard user it made: " + not_removed;
    standard_user.reset();
  }
  failed += registry::remove_all();
  registry::restore_trace_settings();
  return failed;
}

}  // namespace cases
