#include "xml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <stdexcept>

namespace xml {

namespace {

struct Errors {
  const std::filesystem::path *path;
  std::vector<std::string> *found;
};

// libxml2 2.12 made the error it hands a handler const.
#if LIBXML_VERSION >= 21200
void collect(void *context, const xmlError *error) {
#else
void collect(void *context, xmlError *error) {
#endif
  auto *errors = static_cast<Errors *>(context);
  std::string what = error->message != nullptr ? error->message : "an error";
  while (!what.empty() && (what.back() == '\n' || what.back() == ' '))
    what.pop_back();
  errors->found->push_back(errors->path->string() + ":" + std::to_string(error->line) + ": " + what);
}

struct FreeContext {
  void operator()(xmlParserCtxt *context) const { xmlFreeParserCtxt(context); }
};

}  // namespace

Document read(const std::filesystem::path &path, std::vector<std::string> &errors) {
  std::unique_ptr<xmlParserCtxt, FreeContext> context(xmlNewParserCtxt());
  if (!context)
    throw std::runtime_error("libxml2 has no memory for a parser");
  auto before = errors.size();
  Errors sink{&path, &errors};
  xmlSetStructuredErrorFunc(&sink, collect);
  Document document(xmlCtxtReadFile(context.get(), path.c_str(), nullptr, XML_PARSE_NONET));
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (!document && errors.size() == before)
    errors.push_back(path.string() + ": cannot be read");
  return document;
}

std::vector<xmlNode *> find(xmlNode *context, const std::string &expression, const std::string &ns) {
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContext *)> xpath(xmlXPathNewContext(context->doc),
                                                                       xmlXPathFreeContext);
  if (!xpath)
    throw std::runtime_error("libxml2 has no memory for XPath");
  if (!ns.empty())
    xmlXPathRegisterNs(xpath.get(), BAD_CAST "w", BAD_CAST ns.c_str());
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObject *)> result(
    xmlXPathNodeEval(context, BAD_CAST expression.c_str(), xpath.get()), xmlXPathFreeObject);
  if (!result || result->type != XPATH_NODESET)
    throw std::runtime_error("not an XPath expression for nodes: " + expression);
  std::vector<xmlNode *> nodes;
  if (result->nodesetval != nullptr)
    for (int at = 0; at < result->nodesetval->nodeNr; ++at)
      nodes.push_back(result->nodesetval->nodeTab[at]);
  return nodes;
}

std::string attribute(const xmlNode *element, const char *name) {
  xmlChar *value = xmlGetNoNsProp(element, BAD_CAST name);
  if (value == nullptr)
    return {};
  std::string found(reinterpret_cast<const char *>(value));
  xmlFree(value);
  return found;
}

std::string text(const xmlNode *node) {
  xmlChar *value = xmlNodeGetContent(node);
  if (value == nullptr)
    return {};
  std::string found(reinterpret_cast<const char *>(value));
  xmlFree(value);
  return found;
}

long line(const xmlNode *node) { return xmlGetLineNo(node); }

}  // namespace xml
