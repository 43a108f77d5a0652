// A throwaway local standard user, for the cases that run vdtunreg.exe as
// one: made at run time with a random name and a random password, which is
// never shown, logged or written anywhere, and deleted with its profile
// when the program ends, after a failure or Ctrl+C too.  It expires a few
// hours after it is made, so that one a hard stop left cannot log on for
// long.  An account that an interrupted run left is known by its comment,
// and a profile whose account is gone by its folder's name; the next start
// removes both.
#ifndef VDTUNREG_STANDARD_USER_H
#define VDTUNREG_STANDARD_USER_H

#include "conformance.h"

#include <string>
#include <vector>

namespace conformance {

class StandardUser {
 public:
  // Makes the account, and logs it on with its profile loaded, which stays
  // loaded while this lives.  Throws NotRun where this Windows cannot make
  // one (Wine; an account that may not make users), and NotSetUp where
  // making it failed.
  StandardUser();
  ~StandardUser();
  StandardUser(const StandardUser &) = delete;
  StandardUser &operator=(const StandardUser &) = delete;

  const std::wstring &name() const { return logon_.user; }
  // HKEY_USERS\<its SID>, its loaded hive, and that name.
  HKEY hive() const { return hive_; }
  std::string hive_name() const { return "HKEY_USERS\\" + narrow(sid_); }
  // Why its profile may no longer be loaded, or "": the process that holds
  // it has ended, or its class hive, HKEY_USERS\<SID>_Classes, is not
  // there.
  std::string lost() const;
  // Runs a copy of PROGRAM, in a folder of its profile that it may run
  // from, as the user, with its profile loaded.
  Run run(const std::wstring &program, const std::wstring &arguments);
  // Ends its logon, deletes its profile and the account; what failed, or "".
  std::string remove();

 private:
  void log_on();
  // "" while the process that holds its profile runs; else that it ended,
  // with its exit code.
  std::string holder_ended() const;

  Logon logon_;
  std::wstring sid_, profile_;
  HKEY hive_ = nullptr;
  HANDLE holder_ = nullptr, holder_input_ = nullptr;  // a process of the user's that keeps the profile loaded
  bool made_ = false;
};

// Accounts that an interrupted run of this program left, removed with their
// profiles, and the profiles of its accounts that are gone; what it
// removed, and what it could not.
std::vector<std::string> remove_leftover_users(std::string *failed);

}  // namespace conformance

#endif
