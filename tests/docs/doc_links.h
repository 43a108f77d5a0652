// The relative links of Markdown documents, read as GitHub renders them:
// each must name a file or folder that exists inside the folder checked (a
// link that climbs out of an unpacked zip names nothing its reader has)
// and, after a '#', a heading of that document, by the anchor that GitHub
// makes of it.  cmark parses each document, so a link or a heading inside
// code is none; links with a scheme (https:, mailto:) are not checked.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace doc_links {

// GitHub's anchor for a heading whose text is TEXT: in lower case, without
// punctuation and symbols but '-' and '_', each space a '-'.
std::string anchor(const std::string &text);

struct Link {
  std::string target;  // as the document writes it
  int line;            // from 1
};

struct Document {
  std::vector<std::string> anchors;  // in order; a repeated one gets -1, -2, ...
  std::vector<Link> links;           // and images, whose files must exist too
};

// The headings and links of the Markdown text MARKDOWN.
Document read(const std::string &markdown);

// The files under ROOT that GLOBS name (paths relative to ROOT, each part a
// shell pattern: "*.md", "docs/*.md"), as paths relative to ROOT, sorted.
std::vector<std::string> documents(const std::filesystem::path &root, const std::vector<std::string> &globs);

// Every broken link of the documents under ROOT that GLOBS name, each as
// "<document>:<line>: <target>: <what is wrong>"; where GLOBS name no
// document, that alone.
std::vector<std::string> broken_links(const std::filesystem::path &root, const std::vector<std::string> &globs);

}  // namespace doc_links
