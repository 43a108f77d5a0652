#include "standard_user.h"
#include "kit_names.h"

#include <bcrypt.h>
#include <lm.h>
#include <sddl.h>
#include <userenv.h>

#include <cstdio>
#include <ctime>

namespace conformance {

namespace {

// The comment that marks an account as this program's own.
const wchar_t Mark[] = L"made by vdtunreg-conformance, which removes it";
const wchar_t ProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
// How long Windows may take to unload a profile once its last process
// ends: it retries a failed unload for 60 s by default.
const DWORD UnloadLimitMs = 90000;
// The account expires, and can no longer log on, this long after it is
// made: one that a hard stop left behind is disabled by then.
const DWORD ExpiresAfterS = 4 * 3600;
// The start of an account's name, which its profile's folder takes too.
const wchar_t NamePrefix[] = L"vdtconf";
const std::size_t RandomLength = 8;

[[noreturn]] void fail(const Place &where, const std::string &what) {
  throw NotSetUp{"the standard user: " + what, where};
}

// COUNT characters drawn evenly from ALPHABET by the system's random
// number generator.  A password is made this way too, so its text is never
// moved to a larger buffer (which would leave a copy in freed memory), and
// the random bytes are zeroed once used.
std::wstring random_text(const std::wstring &alphabet, std::size_t count) {
  std::wstring text;
  text.reserve(count);
  const unsigned below = 256 - 256 % alphabet.size();  // so that every character is as likely
  UCHAR bytes[64];
  while (text.size() < count) {
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      fail(HERE, "the system's random number generator failed");
    for (const UCHAR byte : bytes)
      if (byte < below && text.size() < count)
        text += alphabet[byte % alphabet.size()];
  }
  SecureZeroMemory(bytes, sizeof bytes);
  return text;
}

// A password that meets Windows' complexity rule: each of upper case,
// lower case, digits and symbols in it.
std::wstring random_password() {
  static const std::wstring classes[] = {L"ABCDEFGHJKLMNPQRSTUVWXYZ", L"abcdefghijkmnopqrstuvwxyz", L"23456789",
                                         L"!#%+-.=@_"};
  const std::wstring alphabet = classes[0] + classes[1] + classes[2] + classes[3];
  for (;;) {
    std::wstring password = random_text(alphabet, 24);
    bool all = true;
    for (const auto &each : classes)
      all = all && password.find_first_of(each) != std::wstring::npos;
    if (all)
      return password;
    SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
  }
}

// The SID of a local account, as text; "" where there is no such account.
std::wstring sid_of(const std::wstring &name) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  wchar_t domain[256];
  DWORD sid_size = sizeof sid, domain_size = 256;
  SID_NAME_USE use;
  wchar_t *text = nullptr;
  if (!LookupAccountNameW(nullptr, name.c_str(), sid, &sid_size, domain, &domain_size, &use) ||
      !ConvertSidToStringSidW(sid, &text))
    return L"";
  std::wstring found = text;
  LocalFree(text);
  return found;
}

bool hive_loaded(const std::wstring &sid) {
  HKEY hive;
  if (RegOpenKeyExW(HKEY_USERS, sid.c_str(), 0, KEY_QUERY_VALUE, &hive) != ERROR_SUCCESS)
    return false;
  RegCloseKey(hive);
  return true;
}

// Whether Windows has a profile of the SID: its key in ProfileList, which
// names its folder.  DeleteProfileW documents no error code that says
// there is none.
bool has_profile(const std::wstring &sid) {
  HKEY key;
  const LONG error =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, (ProfileList + sid).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
  if (error == ERROR_SUCCESS)
    RegCloseKey(key);
  return error != ERROR_FILE_NOT_FOUND;
}

// Deletes a profile, its folder and its registry, once Windows has
// unloaded its hive, HKEY_USERS\<SID>, which it does after the last
// process of the logon ends; "" or why not.  An account that never logged
// on (a run killed before its first logon) has none to delete.
std::string delete_profile(const std::wstring &sid) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (!has_profile(sid))
      return "";
    const bool loaded = hive_loaded(sid);
    if (!loaded && DeleteProfileW(sid.c_str(), nullptr, nullptr))
      return "";
    const DWORD error = loaded ? ERROR_SUCCESS : GetLastError();
    if (GetTickCount() - start > UnloadLimitMs)
      return loaded ? "its profile's hive HKEY_USERS\\" + narrow(sid) + " is still loaded after " +
                          std::to_string(UnloadLimitMs / 1000) + " s"
                    : "cannot delete the profile of " + narrow(sid) + " (DeleteProfileW): error " +
                          std::to_string(error);
    Sleep(1000);
  }
}

// Removes a local account and its profile; "" or what failed.  An account
// whose profile cannot be deleted is kept, so that the next start finds
// both by its comment and tries again.
std::string remove_account(const std::wstring &name, const std::wstring &sid) {
  if (const std::string failed = sid.empty() ? "" : delete_profile(sid); !failed.empty())
    return failed + "; the account " + narrow(name) + " is kept, for the next start to remove; ";
  if (const NET_API_STATUS status = NetUserDel(nullptr, name.c_str());
      status != NERR_Success && status != NERR_UserNotFound)
    return "cannot delete the account " + narrow(name) + ": error " + std::to_string(status) + "; ";
  return "";
}

// Whether a profile's folder is one of this program's accounts': its name,
// "vdtconf" and eight letters or digits, and whatever Windows adds to tell
// it from an older folder of that name (".COMPUTER", ".000").
bool ours_by_folder(const std::wstring &folder) {
  const std::wstring name = folder.substr(folder.find_last_of(L'\\') + 1);
  const std::size_t prefix = wcslen(NamePrefix);
  if (name.compare(0, prefix, NamePrefix) != 0 || name.size() < prefix + RandomLength)
    return false;
  for (std::size_t i = prefix; i < prefix + RandomLength; ++i)
    if (!(name[i] >= L'a' && name[i] <= L'z') && !(name[i] >= L'0' && name[i] <= L'9'))
      return false;
  return name.size() == prefix + RandomLength || name[prefix + RandomLength] == L'.';
}

// The profiles in ProfileList of this program's accounts that are gone,
// as a run that deleted the account and not its profile left them: SID
// and folder.
std::vector<std::pair<std::wstring, std::wstring>> orphaned_profiles() {
  std::vector<std::pair<std::wstring, std::wstring>> found;
  HKEY list;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, std::wstring(ProfileList).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &list) !=
      ERROR_SUCCESS)
    return found;
  wchar_t sid[256], path[MAX_PATH];
  for (DWORD i = 0, size = 256; RegEnumKeyExW(list, i, sid, &size, nullptr, nullptr, nullptr, nullptr) ==
                                ERROR_SUCCESS;
       ++i, size = 256) {
    DWORD path_size = sizeof path;
    if (RegGetValueW(list, sid, L"ProfileImagePath", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                     path, &path_size) != ERROR_SUCCESS)
      continue;
    PSID binary = nullptr;
    wchar_t name[256], domain[256];
    DWORD name_size = 256, domain_size = 256;
    SID_NAME_USE use;
    // Only a SID that names no account any more: a lookup that failed
    // otherwise says nothing.
    const bool gone = ConvertStringSidToSidW(sid, &binary) &&
                      !LookupAccountSidW(nullptr, binary, name, &name_size, domain, &domain_size, &use) &&
                      GetLastError() == ERROR_NONE_MAPPED;
    if (binary)
      LocalFree(binary);
    if (gone && ours_by_folder(path))
      found.emplace_back(sid, path);
  }
  RegCloseKey(list);
  return found;
}

}  // namespace

StandardUser::StandardUser() {
  if (wine_version())
    throw NotRun{std::string(kit_names::OneUser) +
                 ", and its CreateProcessWithLogonW starts a program as the caller: only Windows runs it as a standard "
                 "user"};
  logon_.user = NamePrefix + random_text(L"abcdefghijklmnopqrstuvwxyz0123456789", RandomLength);
  logon_.password = random_password();

  // Made with its expiry, in one call: no moment when an account of it
  // exists that never expires.  Seconds since 1970, UTC; no limit on its
  // hours (no logon_hours) or its storage.
  USER_INFO_2 info = {};
  info.usri2_name = logon_.user.data();
  info.usri2_password = logon_.password.data();
  info.usri2_priv = USER_PRIV_USER;
  info.usri2_comment = const_cast<wchar_t *>(Mark);
  info.usri2_flags = UF_SCRIPT | UF_DONT_EXPIRE_PASSWD;
  info.usri2_acct_expires = static_cast<DWORD>(std::time(nullptr)) + ExpiresAfterS;
  info.usri2_max_storage = USER_MAXSTORAGE_UNLIMITED;
  const NET_API_STATUS status = NetUserAdd(nullptr, 2, reinterpret_cast<BYTE *>(&info), nullptr);
  if (status == ERROR_ACCESS_DENIED)
    throw NotRun{"this account may not make local users (NetUserAdd: access denied)"};
  if (status == NERR_NotPrimary)
    throw NotRun{"local users cannot be made here (NetUserAdd: not the primary domain controller)"};
  if (status != NERR_Success)
    fail(HERE, "NetUserAdd: error " + std::to_string(status));
  made_ = true;
  try {
    log_on();
  } catch (...) {
    remove();  // a constructor that throws has no destructor run
    throw;
  }
}

void StandardUser::log_on() {
  if ((sid_ = sid_of(logon_.user)).empty())
    fail(HERE, "no SID for the account just made: error " + std::to_string(GetLastError()));
  // A member of Users, as any standard user is (where Windows has not made
  // it one already).
  BYTE users_sid[SECURITY_MAX_SID_SIZE], user_sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof users_sid;
  wchar_t users[256], domain[256];
  DWORD users_size = 256, domain_size = 256;
  SID_NAME_USE use;
  PSID sid = nullptr;
  if (!CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users_sid, &size) ||
      !LookupAccountSidW(nullptr, users_sid, users, &users_size, domain, &domain_size, &use) ||
      !ConvertStringSidToSidW(sid_.c_str(), &sid))
    fail(HERE, "cannot name the Users group: error " + std::to_string(GetLastError()));
  CopySid(sizeof user_sid, user_sid, sid);
  LocalFree(sid);
  LOCALGROUP_MEMBERS_INFO_0 member = {user_sid};
  if (const NET_API_STATUS added = NetLocalGroupAddMembers(nullptr, users, 0, reinterpret_cast<BYTE *>(&member), 1);
      added != NERR_Success && added != ERROR_MEMBER_IN_ALIAS)
    fail(HERE, "cannot add it to the Users group: error " + std::to_string(added));

  // Logged on with its profile, which stays loaded while a process of the
  // logon runs: sort.exe, which reads its input to the end, from a pipe
  // that only this program writes to.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE input = nullptr;
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);
  if (nul == INVALID_HANDLE_VALUE || !CreatePipe(&input, &holder_input_, &inherit, 0)) {
    const DWORD error = GetLastError();
    if (nul != INVALID_HANDLE_VALUE)
      CloseHandle(nul);
    holder_input_ = nullptr;
    fail(HERE, "cannot make its input: error " + std::to_string(error));
  }
  SetHandleInformation(holder_input_, HANDLE_FLAG_INHERIT, 0);
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring sort = system_program(L"sort.exe");
  std::wstring line = L"\"" + sort + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = input;
  startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION process = {};
  const bool started = CreateProcessWithLogonW(logon_.user.c_str(), L".", logon_.password.c_str(), LOGON_WITH_PROFILE,
                                               sort.c_str(), line.data(), 0, nullptr, system, &startup, &process);
  const DWORD error = GetLastError();
  CloseHandle(input);
  CloseHandle(nul);
  if (!started && error == ERROR_SERVICE_DISABLED)
    throw NotRun{"the Secondary Logon service (seclogon), which starts a program as another user, is disabled"};
  if (!started)
    fail(HERE, "cannot log it on with its profile (CreateProcessWithLogonW): error " + std::to_string(error));
  CloseHandle(process.hThread);
  holder_ = process.hProcess;

  HKEY list;
  wchar_t path[MAX_PATH], expanded[MAX_PATH];
  DWORD path_size = sizeof path - sizeof(wchar_t);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (ProfileList + sid_).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &list) !=
      ERROR_SUCCESS)
    fail(HERE, "no profile of it in " + narrow(ProfileList) + narrow(sid_));
  const LONG read = RegQueryValueExW(list, L"ProfileImagePath", nullptr, nullptr, reinterpret_cast<BYTE *>(path),
                                     &path_size);
  RegCloseKey(list);
  path[read == ERROR_SUCCESS ? path_size / sizeof(wchar_t) : 0] = L'\0';
  if (read != ERROR_SUCCESS || !ExpandEnvironmentStringsW(path, expanded, MAX_PATH))
    fail(HERE, "no folder of its profile: error " + std::to_string(read));
  profile_ = expanded;
  logon_.folder = profile_ + L"\\vdtunreg-conformance\\";
  if (!CreateDirectoryW(logon_.folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    fail(HERE, "cannot make " + narrow(logon_.folder) + ": error " + std::to_string(GetLastError()));
  // sort.exe ends only when its input does: one that has ended could not
  // run as the user (0xc0000142: it could not initialize, as where the
  // account has no access to this window station or desktop), and the
  // profile it held is unloaded or about to be.
  if (const std::string ended = holder_ended(); !ended.empty())
    fail(HERE, ended + ", at once");
  if (RegOpenKeyExW(HKEY_USERS, sid_.c_str(), 0, KEY_READ | KEY_WRITE, &hive_) != ERROR_SUCCESS)
    fail(HERE, "its profile's hive is not loaded at " + hive_name());
}

std::string StandardUser::holder_ended() const {
  DWORD code = 0;
  if (WaitForSingleObject(holder_, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(holder_, &code))
    return "";
  return "sort.exe, started as it to hold its profile loaded, has ended, exit code " + shown_exit_code(code);
}

std::string StandardUser::lost() const {
  if (const std::string ended = holder_ended(); !ended.empty())
    return ended;
  HKEY classes;
  if (RegOpenKeyExW(HKEY_USERS, (sid_ + L"_Classes").c_str(), 0, KEY_READ, &classes) != ERROR_SUCCESS)
    return "its class hive is not loaded at " + hive_name() + "_Classes";
  RegCloseKey(classes);
  return "";
}

StandardUser::~StandardUser() { remove(); }

Run StandardUser::run(const std::wstring &program, const std::wstring &arguments) {
  const std::wstring copy = logon_.folder + program.substr(program.find_last_of(L'\\') + 1);
  if (!CopyFileW(program.c_str(), copy.c_str(), FALSE)) {
    Run run;
    run.failure = "cannot be copied to " + narrow(copy) + ": error " + std::to_string(GetLastError());
    return run;
  }
  return run_as(logon_, copy, L"\"" + copy + L"\"" + arguments);
}

std::string StandardUser::remove() {
  if (!made_)
    return "";
  made_ = false;
  if (hive_)
    RegCloseKey(hive_);
  hive_ = nullptr;
  // Its input ends, and so does the process that held its profile.
  if (holder_input_)
    CloseHandle(holder_input_);
  if (holder_) {
    if (WaitForSingleObject(holder_, 10000) != WAIT_OBJECT_0)
      TerminateProcess(holder_, 1);
    WaitForSingleObject(holder_, INFINITE);
    CloseHandle(holder_);
  }
  holder_ = holder_input_ = nullptr;
  std::string failed = remove_account(logon_.user, sid_);
  SecureZeroMemory(logon_.password.data(), logon_.password.size() * sizeof(wchar_t));
  if (!profile_.empty() && GetFileAttributesW(profile_.c_str()) != INVALID_FILE_ATTRIBUTES)
    failed += "its profile's folder " + narrow(profile_) + " is left; ";
  return failed;
}

std::vector<std::string> remove_leftover_users(std::string *failed) {
  std::vector<std::string> removed;
  std::vector<std::wstring> names;
  DWORD resume = 0;
  NET_API_STATUS status;
  do {
    BYTE *buffer = nullptr;
    DWORD read = 0, total = 0;
    status = NetUserEnum(nullptr, 1, FILTER_NORMAL_ACCOUNT, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume);
    if (status == NERR_Success || status == ERROR_MORE_DATA)
      for (DWORD i = 0; i < read; ++i) {
        const auto &user = reinterpret_cast<USER_INFO_1 *>(buffer)[i];
        if (user.usri1_comment && std::wstring(user.usri1_comment) == Mark)
          names.push_back(user.usri1_name);
      }
    if (buffer)
      NetApiBufferFree(buffer);
  } while (status == ERROR_MORE_DATA);
  for (const auto &name : names) {
    const std::string not_removed = remove_account(name, sid_of(name));
    *failed += not_removed;
    if (not_removed.empty())
      removed.push_back("the local user " + narrow(name) + ", with its profile");
  }
  for (const auto &[sid, folder] : orphaned_profiles()) {
    const std::string not_removed = delete_profile(sid);
    *failed += not_removed.empty() ? "" : not_removed + "; ";
    if (not_removed.empty())
      removed.push_back("the profile " + narrow(folder) + " of a local user it made, deleted before");
  }
  return removed;
}

}  // namespace conformance
