#include "registry_standin.h"

#include <windows.h>

#include <algorithm>
#include <map>

namespace {

using standin::Half;

struct Key {
  std::string name;  // the path as it was added
  bool refused = false;
};

// One half of the class root, keyed by the folded path, so that lookups
// ignore case as the registry's do.
using KeySet = std::map<std::string, Key>;

KeySet machine_half, user_half;
std::vector<standin::Call> call_log;

KeySet &keys_of(Half half) { return half == Half::user ? user_half : machine_half; }

using removal::folded;

bool has_subkey(const KeySet &keys, const std::string &folded_path) {
  const std::string prefix = folded_path + '\\';
  auto first = keys.lower_bound(prefix);
  return first != keys.end() && first->first.compare(0, prefix.size(), prefix) == 0;
}

LONG delete_key(HKEY root, const std::string &path) {
  if (root != HKEY_CLASSES_ROOT)
    return ERROR_INVALID_HANDLE;
  const std::string name = folded(path);
  // The user's key where there is one, the machine's otherwise.
  KeySet &half = user_half.count(name) ? user_half : machine_half;
  auto key = half.find(name);
  if (key == half.end())
    return ERROR_FILE_NOT_FOUND;
  if (key->second.refused || has_subkey(half, key->first))
    return ERROR_ACCESS_DENIED;
  half.erase(key);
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
  machine_half.clear();
  user_half.clear();
  call_log.clear();
}

void add_key(const std::string &path, Half half) {
  KeySet &keys = keys_of(half);
  // The keys above it first, as creating a key on Windows does.
  for (auto end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
    keys.emplace(folded(path.substr(0, end)), Key{path.substr(0, end)});
  keys.emplace(folded(path), Key{path});
}

void refuse(const std::string &path, Half half) { keys_of(half).at(folded(path)).refused = true; }

const std::vector<Call> &calls() { return call_log; }

std::vector<std::string> keys(Half half) {
  std::vector<std::string> names;
  for (const auto &entry : keys_of(half))
    names.push_back(entry.second.name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace standin
