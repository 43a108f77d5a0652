// vdtunreg-doc-links <folder> <glob>...: checks the relative links of the
// Markdown documents under FOLDER that the GLOBS name (relative to it:
// "*.md" "docs/*.md"), and prints each broken one.  Exits 0 where every
// link resolves inside FOLDER, 1 where one does not or no document
// matches, 2 where it cannot check.
#include "doc_links.h"

#include <exception>
#include <iostream>

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: vdtunreg-doc-links <folder> <glob>...\n";
    return 2;
  }
  try {
    const std::filesystem::path folder(argv[1]);
    const std::vector<std::string> globs(argv + 2, argv + argc);
    const auto broken = doc_links::broken_links(folder, globs);
    if (broken.empty())
      return 0;
    std::cout << "broken links in " << folder.string() << ":\n";
    for (const auto &link : broken)
      std::cout << "  " << link << "\n";
    return 1;
  } catch (const std::exception &error) {
    std::cerr << "vdtunreg-doc-links: " << error.what() << "\n";
    return 2;
  }
}
