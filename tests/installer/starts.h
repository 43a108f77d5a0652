// What real Windows needs of the programs that
// vdtunreg-installer-conformance.exe starts, and Wine does without, read
// from Wine's process trace of a run of one group (nsis, msi or inno):
//  - every msiexec install or removal (/i, /x) has /norestart and a
//    verbose log (/L*v or /L*v+ and its file);
//  - every start of an Inno Setup installer or uninstaller has
//    /SUPPRESSMSGBOXES and /NORESTART (/SUPPRESSMSGBOXES alone would answer
//    yes to a restart);
//  - msiexec, cmd, reg and sort are started by their System32 path: by
//    name, CreateProcess would find one in the kit's folder or the current
//    one first;
//  - every installer or uninstaller it starts is given a handle list of
//    its three standard handles, so that it inherits those alone;
//  - the run started at least one of its group's own installers.
#pragma once

#include "process_trace.h"

#include <filesystem>
#include <string>
#include <vector>

namespace starts {

struct Checked {
  std::vector<std::string> failures;  // each naming FILE, the line and the start
  int group_starts = 0;               // the starts of the group's installers
};

// The failures of STARTS, read from the trace FILE, for GROUP's run.
Checked check(const std::vector<process_trace::Start> &starts, const std::string &group, const std::string &file);

// The same, of the trace at PATH: a missing trace, or one that shows no
// start at all, is a failure too.
Checked check_file(const std::filesystem::path &path, const std::string &group);

}  // namespace starts
