// The groups of vdtunreg-conformance's cases.  The
// program stops where a case is in a group not listed here, and
// tests/wine/CMakeLists.txt reads this list (kit/groups.cmake) for one test
// a group in each kind of Wine prefix: a group added here runs there.
#ifndef VDTUNREG_CONFORMANCE_GROUPS_H
#define VDTUNREG_CONFORMANCE_GROUPS_H

inline const char *const Groups[] = {"table",      "command-line", "second-run", "every-state",
                                     "per-user",   "concurrent",   "manifest",   "standard-user"};

#endif
