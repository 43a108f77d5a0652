// A stand-in for WiX's `wix build`, which runs on Windows only, so that
// the test of CI's build of the WiX 4 sources (wix_packages_test.cpp) can
// run kit/packages/wix_packages.cmake here with it as `wix`.  It checks
// each source it is handed: well-formed XML in the v4 schema, every file
// that it includes on the include path and well-formed, every file that
// it and its includes name (Source) beside it, and in the package whose
// removal fails later the failing action's pieces; then it writes an
// empty package.
//   wix_stand_in build [-<option> <value>]... -o <.msi> <source>
// It exits 0 where the source passes, and 1, saying why, where not.
#include "xml.h"

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string wix4_schema = "http://wixtoolset.org/schemas/v4/wxs";

// What build_msi.cmake adds to the package whose removal fails later, as
// WiX reads it, and as the failure shows it.
struct Piece {
  std::string path;
  std::string shown;
};

std::vector<Piece> failing_pieces() {
  const std::string action = VDTUNREG_KIT_FAILS_LATER_ACTION;
  return {
    {"//w:Component[@Id='fails_later']", "<Component Id=\"fails_later\""},
    {"//w:Feature/w:ComponentRef[@Id='fails_later']", "<ComponentRef Id=\"fails_later\"/> in the Feature"},
    {"//w:InstallExecuteSequence/w:Custom[@Action='" + action + "'][@Sequence='3490'][@Condition='REMOVE=\"ALL\"']",
     "<Custom Action=\"" + action + "\" Sequence=\"3490\" Condition='REMOVE=\"ALL\"'/>"},
    {"//w:CustomAction[@Id='" + action + "'][@FileRef='fails_later.exe']",
     "<CustomAction Id=\"" + action + "\" FileRef=\"fails_later.exe\""},
  };
}

std::vector<std::string> failures_of(const fs::path &source, const fs::path &include_path, const fs::path &output) {
  std::vector<std::string> errors;
  auto document = xml::read(source, errors);
  std::vector<std::string> failures;
  auto not_well_formed = [&](const fs::path &path) {
    std::string shown = path.string() + " is not well-formed XML:";
    for (const auto &error : errors)
      shown += "\n  " + error;
    failures.push_back(shown);
    errors.clear();
  };
  if (!document) {
    not_well_formed(source);
    return failures;
  }
  xmlNode *root = xmlDocGetRootElement(document.get());
  if (std::string(reinterpret_cast<const char *>(root->name)) != "Wix" || root->ns == nullptr ||
      wix4_schema != reinterpret_cast<const char *>(root->ns->href))
    failures.push_back(source.string() + " is not in the v4 schema");
  // The files that it names, and that its includes name, as WiX finds
  // them: beside it, where it is built.
  auto beside = [&](xmlNode *from, const fs::path &named_in) {
    for (auto *file : xml::find(from, "//@Source")) {
      auto name = xml::text(file);
      if (!fs::exists(source.parent_path() / name))
        failures.push_back(named_in.string() + " names " + name + " (line " + std::to_string(xml::line(file->parent)) +
                           "), which is not beside " + source.string());
    }
  };
  beside(root, source);
  for (auto *include : xml::find(root, "//processing-instruction('include')")) {
    auto name = xml::text(include);
    name.erase(name.find_last_not_of(' ') + 1);
    auto path = include_path / name;
    if (include_path.empty() || !fs::exists(path)) {
      failures.push_back(source.string() + ":" + std::to_string(xml::line(include)) + ": includes " + name +
                         ", which is not on the include path [" + include_path.string() + "]");
      continue;
    }
    auto included = xml::read(path, errors);
    if (!included)
      not_well_formed(path);
    else
      beside(xmlDocGetRootElement(included.get()), path);
  }
  if (output.filename() == "msi-" VDTUNREG_KIT_FAILS_LATER ".msi")
    for (const auto &piece : failing_pieces())
      if (xml::find(root, piece.path, wix4_schema).empty())
        failures.push_back(source.string() + " has no " + piece.shown);
  return failures;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  fs::path source, include_path, output;
  bool build = !arguments.empty() && arguments[0] == "build";
  for (std::size_t at = 1; build && at < arguments.size(); ++at) {
    const auto &argument = arguments[at];
    if (argument.size() > 1 && argument[0] == '-' && at + 1 < arguments.size()) {
      if (argument == "-o")
        output = arguments[at + 1];
      else if (argument == "-includepath")
        include_path = arguments[at + 1];
      ++at;
    } else if (source.empty()) {
      source = argument;
    } else {
      build = false;
    }
  }
  if (!build || source.empty() || output.empty()) {
    std::cerr << "usage: wix build [-<option> <value>]... -o <.msi> <source>\n";
    return 2;
  }
  try {
    auto failures = failures_of(source, include_path, output);
    for (const auto &failure : failures)
      std::cerr << "wix build: " << failure << "\n";
    if (!failures.empty())
      return 1;
    std::ofstream package(output, std::ios::binary | std::ios::trunc);
    if (!package) {
      std::cerr << "wix build: cannot write " << output.string() << "\n";
      return 1;
    }
  } catch (const std::exception &error) {
    std::cerr << "wix build: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
