// The uninstall entries that Windows lists the products by, as
// vdtunreg-installer-conformance reads them, and how Windows removes a
// product by its entry.
#include "installer.h"

#include <cstdio>

namespace installer {

using namespace conformance;

namespace {

const wchar_t Uninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

void read_entries(HKEY root, Half scope, REGSAM view, std::vector<Entry> &entries) {
  HKEY all;
  if (RegOpenKeyExW(root, Uninstall, 0, KEY_READ | view, &all) != ERROR_SUCCESS)
    return;
  wchar_t key[256];
  for (DWORD i = 0, size = 256; RegEnumKeyExW(all, i, key, &size, nullptr, nullptr, nullptr, nullptr) ==
                                ERROR_SUCCESS;
       ++i, size = 256) {
    HKEY entry;
    if (RegOpenKeyExW(all, key, 0, KEY_QUERY_VALUE | view, &entry) != ERROR_SUCCESS)
      continue;
    Entry found{key, scope, view, {}};
    wchar_t name[256];
    BYTE data[8192];
    for (DWORD j = 0, name_size = 256, data_size = sizeof data - 2, type;
         RegEnumValueW(entry, j, name, &name_size, nullptr, &type, data, &data_size) == ERROR_SUCCESS;
         ++j, name_size = 256, data_size = sizeof data - 2) {
      std::string text;
      if (type == REG_SZ || type == REG_EXPAND_SZ) {
        data[data_size] = data[data_size + 1] = 0;
        text = narrow(reinterpret_cast<const wchar_t *>(data));
      } else if (type == REG_DWORD) {
        char number[16];
        std::snprintf(number, sizeof number, "0x%lx", *reinterpret_cast<const DWORD *>(data));
        text = number;
      }
      found.values[narrow(name)] = text;
    }
    RegCloseKey(entry);
    if (found.value("DisplayName") == narrow(DisplayName))
      entries.push_back(found);
  }
  RegCloseKey(all);
}

}  // namespace

std::wstring uninstall_line(const Entry &entry) {
  if (entry.value("WindowsInstaller") == "0x1")
    return L"msiexec.exe /x " + entry.key;
  const std::string line = entry.value("QuietUninstallString");
  return wide(line.empty() ? entry.value("UninstallString") : line);
}

bool remove_entry(const Entry &entry) {
  const HKEY root = entry.scope == Half::machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  return registry::delete_tree(root, std::wstring(Uninstall) + L"\\" + entry.key, entry.view) == ERROR_SUCCESS;
}

std::vector<Entry> uninstall_entries() {
  std::vector<Entry> entries;
  // 64-bit Windows keeps the machine's entries of 32-bit installers apart;
  // 32-bit Windows has the one view.  The user's entries have one view.
  if (machine.windows_64) {
    read_entries(HKEY_LOCAL_MACHINE, Half::machine, KEY_WOW64_64KEY, entries);
    read_entries(HKEY_LOCAL_MACHINE, Half::machine, KEY_WOW64_32KEY, entries);
  } else {
    read_entries(HKEY_LOCAL_MACHINE, Half::machine, 0, entries);
  }
  read_entries(HKEY_CURRENT_USER, Half::user, 0, entries);
  return entries;
}

std::vector<Entry> uninstall_entries(Half scope) {
  std::vector<Entry> of_scope;
  for (const auto &entry : uninstall_entries())
    if (entry.scope == scope)
      of_scope.push_back(entry);
  return of_scope;
}

std::vector<Entry> entries_of(const Example &e, const Product &product) {
  if (e.kind != Kind::msi)
    return uninstall_entries(product.scope);
  const std::wstring code = product_code(e.package(product.variant));
  std::vector<Entry> entries;
  for (const auto &entry : uninstall_entries())
    if (!code.empty() && lstrcmpiW(entry.key.c_str(), code.c_str()) == 0)
      entries.push_back(entry);
  return entries;
}

}  // namespace installer
