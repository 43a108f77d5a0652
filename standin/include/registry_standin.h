// The stand-in registry's controls, for tests: an in-memory class root that
// answers RegDeleteKeyA as Windows does wherever vdtunreg could tell the
// difference.
//
// HKEY_CLASSES_ROOT is two halves, as on Windows: the user's own keys
// (HKEY_CURRENT_USER\Software\Classes) over the machine's
// (HKEY_LOCAL_MACHINE\Software\Classes).
//
//  - A path names the user's key where the user's half holds that path, and
//    the machine's otherwise, decided path by path: a user's class key does
//    not hide a "shell" below it that only the machine's half holds.
//  - A deletion acts on the key that the path names, in its own half only:
//    deleting a key that both halves hold takes the user's copy, and the
//    machine's then shows through.
//  - Key names are compared without regard to ASCII letter case.
//  - Deleting a missing key fails with ERROR_FILE_NOT_FOUND.
//  - Deleting a key that still has a subkey in its own half fails with
//    ERROR_ACCESS_DENIED and leaves it; a subkey in the other half does not
//    count.
//  - A key marked refused fails with ERROR_ACCESS_DENIED, as one the caller
//    has no right to delete (every machine key, for a standard user).
//  - Any root but HKEY_CLASSES_ROOT fails with ERROR_INVALID_HANDLE.
//
// Every RegDeleteKeyA call is recorded with the path exactly as passed.
#ifndef VDTUNREG_STANDIN_REGISTRY_STANDIN_H
#define VDTUNREG_STANDIN_REGISTRY_STANDIN_H

#include "half.h"
#include "removal_cases.h"

#include <string>
#include <vector>

namespace standin {

// The halves, as the table of cases names them.
using removal::Half;

// One RegDeleteKeyA call, as the table of cases writes one.
using removal::Call;

// An empty class root, both halves, and an empty call record.
void reset();

// Adds the key at a backslash-separated path to one half, and every key
// above it in that half.
void add_key(const std::string &path, Half half = Half::machine);

// Marks an existing key of one half as one whose deletion is refused.
void refuse(const std::string &path, Half half = Half::machine);

// The RegDeleteKeyA calls since the last reset, in order.
const std::vector<Call> &calls();

// Every key present in one half, as its path was added, in sorted order.
std::vector<std::string> keys(Half half = Half::machine);

}  // namespace standin

#endif
