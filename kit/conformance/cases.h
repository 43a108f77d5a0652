// What vdtunreg-conformance's cases and its command line share: what the
// cases run against, which main sets once, and the cases themselves, with
// what each leaves behind (cases.cpp).
#ifndef VDTUNREG_CONFORMANCE_CASES_H
#define VDTUNREG_CONFORMANCE_CASES_H

#include "conformance.h"

#include <cstdio>
#include <string>
#include <vector>

namespace cases {

// The vdtunreg.exe proved, in full.
extern std::wstring program;
// Whether HKEY_CLASSES_ROOT shows the user's half over the machine's.
extern bool merges;
// Wine's relay trace, where given.
extern conformance::Trace *trace;
// Where the calls and the keys left of every case are written, where asked.
extern FILE *report;

// Every case, in groups.
std::vector<conformance::Test> all_tests();

// Leaves the registry, and the machine's users, as this program found
// them, whatever happened; what it could not remove, or "".
std::string clean_up();

}  // namespace cases

#endif
