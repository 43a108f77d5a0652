// The check of the Inno Setup script's per-user mode, which Wine cannot
// run (inno_script.cpp says what it reads).
#pragma once

#include <string>
#include <vector>

// A file of the script: its path, as the failures name it, and its text.
struct InnoFile {
  std::string path;
  std::string text;
};

// The failures of SCRIPT, read with INCLUDE (include/vdtunreg.iss) in place
// of its #include line; none where it is right.
std::vector<std::string> inno_script_failures(const InnoFile &script, const InnoFile &include);
