// The groups of vdtunreg-installer-conformance's cases.  The program stops
// where a case is in a group not listed here, and
// tests/installer/CMakeLists.txt reads this list (kit/groups.cmake) for one
// test a group in each kind of Wine prefix: a group added here runs there.
// The comparison of packages given in place of the kit's, msi-tables, has
// a test of its own, which gives it those packages.
#ifndef VDTUNREG_INSTALLER_GROUPS_H
#define VDTUNREG_INSTALLER_GROUPS_H

inline const char *const Groups[] = {"nsis", "msi", "inno"};
inline const char MsiTablesGroup[] = "msi-tables";

#endif
