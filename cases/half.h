// The two halves of the class root: the machine's
// (HKEY_LOCAL_MACHINE\Software\Classes), where an installer for all users
// writes a registration, and the user's own
// (HKEY_CURRENT_USER\Software\Classes), where one for the current user
// goes.  The stand-in holds both, the kit seeds and reads both, and an
// installer installs for one or the other.
#ifndef VDTUNREG_CASES_HALF_H
#define VDTUNREG_CASES_HALF_H

namespace removal {

enum class Half { machine, user };

}  // namespace removal

#endif
