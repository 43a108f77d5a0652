// The registry that the Windows test programs seed and read.
#ifndef VDTUNREG_REGISTRY_H
#define VDTUNREG_REGISTRY_H

#include "half.h"

#include <windows.h>

#include <string>
#include <vector>

namespace conformance {

// The two halves of the class root, each "Software\Classes" under its
// root, in the 64-bit view where there is one: the machine's
// (HKEY_LOCAL_MACHINE), where an elevated installer writes a registration,
// and the user's own (HKEY_CURRENT_USER), where a per-user one goes.  On
// Windows HKEY_CLASSES_ROOT shows the user's key where there is one, and the
// machine's otherwise; Wine shows the machine's alone.  Every key is made,
// read and removed in its half, never through HKEY_CLASSES_ROOT.
namespace registry {

using removal::Half;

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
// then removed.  Wine's does not.  On Windows a class root that does not
// stops the program (exit 2), as the per-user cases would then check
// Wine's expectations, saying which of three it is: the key could not be
// made, this account has no per-user class hive loaded, or this Windows
// does not merge.
bool class_root_merges();

// The user's half, for a while, in another user's loaded hive: ROOT, a key
// of HKEY_USERS\<SID> that this program opened, named NAME; or, with
// nullptr, the current user's again.
void use_user_hive(HKEY root, const std::string &name);

// Deletes a key and everything below it, deepest first, each key with
// RegDeleteKeyEx in VIEW (KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0), as
// RegDeleteTree takes no view; with UNDO_REFUSALS, each opened to everyone
// first, in case it is one made refused.  A key that is not there is
// deleted already.
LONG delete_tree(HKEY root, const std::wstring &path, REGSAM view, bool undo_refusals = false);

// Creates each key in a half, with any missing above it, each holding a
// default value as a real registration's keys do, and this program's mark,
// and reads each back there; returns what is not there as made, or "".
std::string try_add_keys(const std::vector<std::string> &paths, Half half = Half::machine);
// As that, in a case: throws NotSetUp where a key is not there as made.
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

// Wine's relay settings, which cut its trace down to these functions
// (RelayInclude), called from these modules (RelayFromInclude; "" for any);
// restore_trace_settings() puts back what was there before the first call.
void trace_only(const std::wstring &functions, const std::wstring &from_modules);
void restore_trace_settings();

}  // namespace registry

}  // namespace conformance

#endif
