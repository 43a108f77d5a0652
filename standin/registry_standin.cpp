#include "registry_standin.h"

#include <windows.h>

#include <algorithm>
#include <map>

namespace {

struct Key {
  std::string name;  // the path as it was added
  bool refused = false;
};

// Keyed by the folded path, so that lookups ignore case as the registry's do.
std::map<std::string, Key> key_set;
std::vector<standin::Call> call_log;

// A key path as the registry compares it: ASCII letters folded to lower
// case.  The registry's rule for other characters does not matter to a
// program whose names are ASCII.
std::string folded(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return path;
}

bool has_subkey(const std::string &folded_path) {
  const std::string prefix = folded_path + '\\';
  auto first = key_set.lower_bound(prefix);
  return first != key_set.end() && first->first.compare(0, prefix.size(), prefix) == 0;
}

LONG delete_key(HKEY root, const std::string &path) {
  if (root != HKEY_CLASSES_ROOT)
    return ERROR_INVALID_HANDLE;
  auto key = key_set.find(folded(path));
  if (key == key_set.end())
    return ERROR_FILE_NOT_FOUND;
  if (key->second.refused || has_subkey(key->first))
    return ERROR_ACCESS_DENIED;
  key_set.erase(key);
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  const LONG result = delete_key(hKey, lpSubKey);
  call_log.push_back({lpSubKey, result});
  return result;
}

namespace standin {

void reset() {
  key_set.clear();
  call_log.clear();
}

void add_key(const std::string &path) {
  // The keys above it first, as creating a key on Windows does.
  for (auto end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
    key_set.emplace(folded(path.substr(0, end)), Key{path.substr(0, end)});
  key_set.emplace(folded(path), Key{path});
}

void refuse(const std::string &path) { key_set.at(folded(path)).refused = true; }

const std::vector<Call> &calls() { return call_log; }

std::vector<std::string> keys() {
  std::vector<std::string> names;
  for (const auto &entry : key_set)
    names.push_back(entry.second.name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace standin
