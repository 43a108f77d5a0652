// Who, other than an administrator, may change a folder that this program
// starts programs from: read from the folder's owner and DACL.  An
// elevated program that starts what such a folder holds would run, as
// administrator, whatever they put there.
#include "conformance.h"

#include <aclapi.h>
#include <sddl.h>

#include <map>
#include <set>

namespace conformance {

namespace {

// What lets someone put a program in a folder, or change one there: create
// a file (FILE_ADD_FILE, FILE_WRITE_DATA's bit) or a folder
// (FILE_ADD_SUBDIRECTORY, FILE_APPEND_DATA's), delete what it holds, or
// change who may.
const ACCESS_MASK ChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER |
                                 GENERIC_WRITE | GENERIC_ALL;
// The service that owns Windows' own files, NT SERVICE\TrustedInstaller.
const char TrustedInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
// Everyone, whose denials hold for anyone; and the trustees of an ACE that
// names no one itself: CREATOR OWNER and CREATOR GROUP (in force only as
// inherited, once replaced), OWNER RIGHTS (the owner, checked as such).
const char Everyone[] = "S-1-1-0";
const char *const NoOneItself[] = {"S-1-3-0", "S-1-3-1", "S-1-3-4"};

std::string sid_text(PSID sid) {
  wchar_t *text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text))
    return "?";
  const std::string found = narrow(text);
  LocalFree(text);
  return found;
}

// The account's name as Windows shows it, DOMAIN\name, or its SID.
std::string account_name(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD name_size = 256, domain_size = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use))
    return sid_text(sid);
  return (domain[0] ? narrow(domain) + "\\" : "") + narrow(name);
}

// Administrators, LocalSystem, TrustedInstaller, and the account that runs
// this program, an administrator's.
std::set<std::string> administrators() {
  std::set<std::string> sids = {"S-1-5-32-544", "S-1-5-18", TrustedInstaller};
  HANDLE token;
  alignas(TOKEN_USER) BYTE buffer[256];
  DWORD size = 0;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
      sids.insert(sid_text(reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid));
    CloseHandle(token);
  }
  return sids;
}

}  // namespace

std::string who_else_may_change(const std::wstring &folder) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (const DWORD error = GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                                nullptr, &dacl, nullptr, &sd);
      error != ERROR_SUCCESS)
    return "anyone, as far as this program knows: it cannot read who may (error " + std::to_string(error) + ")";
  const std::set<std::string> trusted = administrators();
  std::set<std::string> others;
  if (!trusted.count(sid_text(owner)))
    others.insert(account_name(owner) + " (its owner, who may change who may write to it)");
  if (!dacl)
    others.insert("everyone (it has no DACL)");
  // In order, as Windows reads them: a denial before an allowance takes
  // those rights from it, for that trustee or for everyone.  A denial of
  // one group does not count for another that a user is also in, so this
  // may find a folder unsafe that is not; never the other way round.
  std::map<std::string, ACCESS_MASK> denied;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACE_HEADER *ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void **>(&ace)) || (ace->AceFlags & INHERIT_ONLY_ACE))
      continue;
    if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE && ace->AceType != ACCESS_DENIED_ACE_TYPE)
      continue;
    // Both kinds hold a header, a mask and the SID, in that order.
    const auto *allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE *>(ace);
    const PSID sid = const_cast<DWORD *>(&allowed->SidStart);
    const std::string text = sid_text(sid);
    if (ace->AceType == ACCESS_DENIED_ACE_TYPE) {
      denied[text] |= allowed->Mask;
      continue;
    }
    bool no_one = false;
    for (const char *each : NoOneItself)
      no_one = no_one || text == each;
    if (no_one || trusted.count(text))
      continue;
    if (allowed->Mask & ChangeRights & ~(denied[text] | denied[Everyone]))
      others.insert(account_name(sid));
  }
  LocalFree(sd);
  std::string names;
  for (const auto &name : others)
    names += (names.empty() ? "" : ", ") + name;
  return names;
}

}  // namespace conformance
