// The parts of vdtunreg-conformance: the registry it seeds and reads, the
// processes it starts, and Wine's relay trace of their calls.
#ifndef VDTUNREG_CONFORMANCE_H
#define VDTUNREG_CONFORMANCE_H

#include "removal_cases.h"

#include <windows.h>

#include <string>
#include <vector>

namespace conformance {

using removal::Call;

// Set by Ctrl+C or Ctrl+Break: the run in progress is ended, and the
// program cleans up and stops.
extern HANDLE interrupted;

// UTF-16 and UTF-8, for the registry's and the console's strings.
std::wstring wide(const std::string &text);
std::string narrow(const std::wstring &text);

// The two halves of the class root, each "Software\Classes" under its
// root, in the 64-bit view where there is one: the machine's
// (HKEY_LOCAL_MACHINE), where an elevated installer writes a registration,
// and the user's own (HKEY_CURRENT_USER), where a per-user one goes.  On
// Windows HKEY_CLASSES_ROOT shows the user's key where there is one, and the
// machine's otherwise; Wine shows the machine's alone.  Every key is made,
// read and removed in its half, never through HKEY_CLASSES_ROOT.
namespace registry {

enum class Half { machine, user };

// The name of a half's Software\Classes, as a person reads it.
const char *name_of(Half half);

// The names it would make at the top of the class root.
const std::vector<std::string> &roots();

// Keys of those names, under HKEY_CLASSES_ROOT or either half (the
// machine's in both views), that this program did not make: each named in
// full.
std::vector<std::string> foreign_keys();

// Keys of those names that this program made, in either half, left by a run
// that was interrupted before it could remove them.
std::vector<std::string> leftovers();

// Whether this process may create keys under the machine's class root.
bool writable();

// Whether HKEY_CLASSES_ROOT shows the user's half, as Windows does: a
// marked key of its own made there and looked for through the class root,
// then removed.
bool class_root_merges();

// Creates each key in a half, with any missing above it, each holding a
// default value as a real registration's keys do, and this program's mark.
void add_keys(const std::vector<std::string> &paths, Half half = Half::machine);

// Makes each key of a half one whose deletion is refused, as one that the
// caller has no right to delete: SYSTEM its owner, DELETE denied to
// Everyone, all else allowed.  Returns what failed, or "".
std::string deny_delete(const std::vector<std::string> &paths, Half half = Half::machine);

// Every key left in a half under each of the roots, the roots included.
std::vector<std::string> keys_left(Half half = Half::machine);

// Removes each root with all below it from both halves, refusals included.
// Returns what could not be removed, or "".
std::string remove_all();

// Wine's relay settings, which cut its trace down to the program's
// RegDeleteKeyA calls; restore() puts back what was there before.
void trace_only(const std::wstring &program_name);
void restore_trace_settings();

}  // namespace registry

// One run of a program: started from its exact Windows command line, with
// standard input from NUL, both output streams to pipes, in a new empty
// working directory.
struct Run {
  DWORD exit_code = 0;
  std::string failure;  // why it could not be started, or was ended; "" if it ran to the end
  std::string out, err;
  std::vector<std::string> files_left;  // in its working directory
};

// Starts the program once with each command line, all at once, and waits
// for every one, at most a fixed time: a run that takes longer is ended and
// fails.  Traced, the program's environment asks Wine for its relay trace.
std::vector<Run> run_together(const std::wstring &program, const std::vector<std::wstring> &command_lines,
                              bool traced);

// Wine's relay trace, which the programs started traced write to this
// program's own standard error, and the Linux side to a file.
class Trace {
 public:
  explicit Trace(const std::wstring &path);
  ~Trace();
  Trace(const Trace &) = delete;
  Trace &operator=(const Trace &) = delete;
  bool open() const { return file_ != INVALID_HANDLE_VALUE; }

  // The RegDeleteKeyA calls that the trace gained since the last call, in
  // order, with their results; or, in *error, why they cannot be read
  // (another root than HKEY_CLASSES_ROOT, calls from two threads, a call
  // that never returned).
  std::vector<Call> calls_since_last(std::string *error);

 private:
  HANDLE file_;
};

}  // namespace conformance

#endif
