// A run of vdtunreg-installer-conformance, as the machine records it: a
// record in the registry from its first change to its last clean-up (one
// run at a time of either kit program is make_ready's, by its lock).  A run that was killed (the machine went off, a CI step
// was ended) leaves the record; the next start then knows that what it
// finds of the kit's names is what that run made, as a run starts only
// where none of it is there, and removes it.
#include "installer.h"

#include <cstdio>

namespace installer {

using namespace conformance;

namespace {

const wchar_t RecordKey[] = L"Software\\vdtunreg-installer-conformance";
const wchar_t RecordValue[] = L"run";

bool record_there() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RecordKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  const bool there = RegQueryValueExW(key, RecordValue, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return there;
}

}  // namespace

std::string remove_what_a_killed_run_left() {
  if (!record_there())
    return "";
  std::printf("an earlier run of this program was stopped before it could remove what it made: removing it\n");
  for (const auto &found : already_there())
    std::printf("  %s\n", found.c_str());
  const std::string failed = clean_up();
  if (failed.empty())
    std::printf("removed what the stopped run left\n");
  std::fflush(stdout);
  return failed;
}

void record_the_run() {
  static const wchar_t text[] = L"a run of vdtunreg-installer-conformance is in progress, or was stopped: its next "
                                L"start removes what it made";
  HKEY key;
  LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, RecordKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (error == ERROR_SUCCESS) {
    error = RegSetValueExW(key, RecordValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text);
    RegCloseKey(key);
  }
  if (error != ERROR_SUCCESS)
    cannot_run("cannot record the run in HKEY_LOCAL_MACHINE\\" + narrow(RecordKey) + ": error " +
               std::to_string(error));
}

void end_the_record() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, RecordKey); }

}  // namespace installer
