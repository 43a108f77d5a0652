// The check of the WiX sources of an example, which only a Windows build
// with WiX 4 or later compiles (wix_sources.cpp says what it compares).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The failures of examples/wix/<EXAMPLE>.wxs (WiX 4 and later) and
// <EXAMPLE>-wix3.wxs (WiX 3, which the kit's packages are built from), in
// EXAMPLES, with their includes from INCLUDES; none where they agree.
std::vector<std::string> wix_source_failures(const std::filesystem::path &examples,
                                             const std::filesystem::path &includes, const std::string &example);
