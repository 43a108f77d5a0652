// The stand-in registry's controls, for tests: an in-memory set of keys
// under HKEY_CLASSES_ROOT that answers RegDeleteKeyA as Windows does
// wherever vdtunreg could tell the difference.
//
//  - Key names are compared without regard to ASCII letter case.
//  - Deleting a missing key fails with ERROR_FILE_NOT_FOUND.
//  - Deleting a key that still has a subkey fails with ERROR_ACCESS_DENIED
//    and leaves it.
//  - A key marked refused fails with ERROR_ACCESS_DENIED, as one the caller
//    has no right to delete.
//  - Any root but HKEY_CLASSES_ROOT fails with ERROR_INVALID_HANDLE.
//
// Every RegDeleteKeyA call is recorded with the path exactly as passed.
#ifndef VDTUNREG_STANDIN_REGISTRY_STANDIN_H
#define VDTUNREG_STANDIN_REGISTRY_STANDIN_H

#include <ostream>
#include <string>
#include <vector>

namespace standin {

struct Call {
  std::string path;
  long result;

  friend bool operator==(const Call &a, const Call &b) {
    return a.path == b.path && a.result == b.result;
  }
  friend std::ostream &operator<<(std::ostream &os, const Call &c) {
    return os << '"' << c.path << "\" -> " << c.result;
  }
};

// An empty class root and an empty call record.
void reset();

// Adds the key at a backslash-separated path, and every key above it.
void add_key(const std::string &path);

// Marks an existing key as one whose deletion is refused.
void refuse(const std::string &path);

// The RegDeleteKeyA calls since the last reset, in order.
const std::vector<Call> &calls();

// Every key present, as its path was added, in sorted order.
std::vector<std::string> keys();

}  // namespace standin

#endif
