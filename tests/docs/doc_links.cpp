#include "doc_links.h"

#include <checks.h>

#include <cmark.h>
#include <fnmatch.h>

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace doc_links {
namespace {

void append_utf8(std::string &out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// The code point that starts at AT in TEXT, AT moved past it; none for a
// byte that starts no UTF-8 sequence, which is skipped.
std::optional<std::uint32_t> next_code_point(const std::string &text, std::size_t &at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80)
    return lead;
  const int more = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : -1;
  if (more < 0 || at + more > text.size())
    return std::nullopt;
  std::uint32_t c = lead & (0x3f >> more);
  for (int i = 0; i < more; ++i) {
    const auto next = static_cast<unsigned char>(text[at]);
    if ((next & 0xc0) != 0x80)
      return std::nullopt;
    c = (c << 6) | (next & 0x3f);
    ++at;
  }
  return c;
}

// The text of NODE as GitHub's page shows it, whose anchor its heading
// gets: its text and code, without the markup or an image's description.
void text_of(cmark_node *node, std::string &text) {
  for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
    switch (cmark_node_get_type(child)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
      text += cmark_node_get_literal(child);
      break;
    case CMARK_NODE_IMAGE:
    case CMARK_NODE_HTML_INLINE:
      break;
    default:
      text_of(child, text);
    }
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// TEXT with each %XX of a URL as its byte.
std::string percent_decoded(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A link that leaves the document: a scheme (https:, mailto:) or another
// host (//host/...).
bool elsewhere(const std::string &target) {
  if (target.compare(0, 2, "//") == 0)
    return true;
  const auto colon = target.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(target[0])))
    return false;
  return std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// PATH, a link's path from FOLDER (both relative to the root, '/'
// separated), as a path relative to the root; none where a ".." on the
// way climbs above the root.
std::optional<std::filesystem::path> inside(const std::filesystem::path &folder, const std::string &path) {
  std::vector<std::string> parts;
  if (path.empty() || path[0] != '/')
    for (const auto &part : folder)
      if (!part.empty() && part != ".")
        parts.push_back(part.string());
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (parts.empty())
        return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::filesystem::path resolved;
  for (const auto &part : parts)
    resolved /= part;
  return resolved;
}

void match(const std::filesystem::path &root, const std::filesystem::path &folder,
           const std::vector<std::string> &patterns, std::size_t next, std::set<std::string> &found) {
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(root / folder, error)) {
    const std::string name = entry.path().filename().string();
    if (fnmatch(patterns[next].c_str(), name.c_str(), 0) != 0)
      continue;
    if (next + 1 == patterns.size()) {
      if (entry.is_regular_file())
        found.insert((folder / name).generic_string());
    } else if (entry.is_directory()) {
      match(root, folder / name, patterns, next + 1, found);
    }
  }
}

}  // namespace

std::string anchor(const std::string &text) {
  // Letters and digits outside ASCII, as Unicode classes them; GitHub
  // keeps them, in lower case, and drops other symbols and punctuation.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  std::string made;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = next_code_point(text, at);
    if (!c)
      continue;
    if (*c >= 'A' && *c <= 'Z')
      made += static_cast<char>(*c - 'A' + 'a');
    else if ((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-' || *c == '_')
      made += static_cast<char>(*c);
    else if (*c == ' ')
      made += '-';
    else if (*c >= 0x80 && unicode && iswalnum_l(static_cast<wint_t>(*c), unicode))
      append_utf8(made, static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(*c), unicode)));
  }
  return made;
}

Document read(const std::string &markdown) {
  std::unique_ptr<cmark_node, void (*)(cmark_node *)> root(
      cmark_parse_document(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT), cmark_node_free);
  std::unique_ptr<cmark_iter, void (*)(cmark_iter *)> walk(cmark_iter_new(root.get()), cmark_iter_free);
  Document document;
  // How often each anchor was made; a repeat takes the next free -N.
  std::map<std::string, int> made;
  for (cmark_event_type event; (event = cmark_iter_next(walk.get())) != CMARK_EVENT_DONE;) {
    if (event != CMARK_EVENT_ENTER)
      continue;
    cmark_node *node = cmark_iter_get_node(walk.get());
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_HEADING: {
      std::string text;
      text_of(node, text);
      const std::string first = anchor(text);
      std::string unique = first;
      while (made.count(unique))
        unique = first + "-" + std::to_string(++made[first]);
      made[unique] = 0;
      document.anchors.push_back(unique);
      break;
    }
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE: {
      const char *url = cmark_node_get_url(node);
      if (url && *url)
        document.links.push_back({url, cmark_node_get_start_line(node)});
      break;
    }
    default:
      break;
    }
  }
  return document;
}

std::vector<std::string> documents(const std::filesystem::path &root, const std::vector<std::string> &globs) {
  std::set<std::string> found;
  for (const auto &glob : globs) {
    std::vector<std::string> patterns;
    std::size_t start = 0;
    for (auto end = glob.find('/'); end != std::string::npos; start = end + 1, end = glob.find('/', start))
      patterns.push_back(glob.substr(start, end - start));
    patterns.push_back(glob.substr(start));
    match(root, "", patterns, 0, found);
  }
  return {found.begin(), found.end()};
}

std::vector<std::string> broken_links(const std::filesystem::path &root, const std::vector<std::string> &globs) {
  const auto checked = documents(root, globs);
  if (checked.empty()) {
    std::string named;
    for (const auto &glob : globs)
      named += (named.empty() ? "" : " ") + glob;
    return {"no document in " + root.string() + " matches " + named};
  }
  std::map<std::filesystem::path, Document> read_already;
  auto document_at = [&](const std::filesystem::path &relative) -> const Document & {
    const auto found = read_already.find(relative);
    if (found != read_already.end())
      return found->second;
    return read_already.emplace(relative, read(checks::read_file(root / relative))).first->second;
  };
  std::vector<std::string> broken;
  for (const auto &name : checked) {
    const std::filesystem::path path(name);
    for (const auto &link : document_at(path).links) {
      if (elsewhere(link.target))
        continue;
      const auto hash = link.target.find('#');
      std::string file = link.target.substr(0, hash);
      const std::string heading = hash == std::string::npos ? "" : percent_decoded(link.target.substr(hash + 1));
      file = percent_decoded(file.substr(0, file.find('?')));
      const std::string where = name + ":" + std::to_string(link.line) + ": " + link.target + ": ";
      const auto resolved = file.empty() ? std::optional<std::filesystem::path>(path) : inside(path.parent_path(), file);
      if (!resolved) {
        broken.push_back(where + "outside " + root.string());
      } else if (!std::filesystem::exists(root / *resolved)) {
        broken.push_back(where + "no such file");
      } else if (!heading.empty()) {
        // A folder has no headings.
        bool found = false;
        if (std::filesystem::is_regular_file(root / *resolved)) {
          const auto &anchors = document_at(*resolved).anchors;
          found = std::find(anchors.begin(), anchors.end(), heading) != anchors.end();
        }
        if (!found)
          broken.push_back(where + "no such heading");
      }
    }
  }
  return broken;
}

}  // namespace doc_links
