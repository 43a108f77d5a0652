// How the WiX checks read XML: libxml2's parser, which names the file and
// line of each error where a file is not well-formed, and XPath over what
// it read.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <libxml/tree.h>

namespace xml {

struct FreeDocument {
  void operator()(xmlDoc *document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, FreeDocument>;

// PATH as libxml2 reads it, or null where it is not well-formed XML (or
// cannot be read); each of its errors appended to ERRORS as
// "<path>:<line>: <what>".
Document read(const std::filesystem::path &path, std::vector<std::string> &errors);

// The nodes that EXPRESSION finds from CONTEXT, with the prefix "w" bound to
// NAMESPACE where one is given; throws where EXPRESSION is not XPath.
std::vector<xmlNode *> find(xmlNode *context, const std::string &expression, const std::string &ns = {});

// The value of ELEMENT's attribute NAME (in no namespace), "" where it has
// none; a node's text.
std::string attribute(const xmlNode *element, const char *name);
std::string text(const xmlNode *node);

// The line of NODE in the file it was read from.
long line(const xmlNode *node);

}  // namespace xml
