// Checks the WiX 4 and later source of an example against its WiX 3
// source, which the kit's packages are built from: each is well-formed XML
// in its schema, includes its include (vdtunreg.wxi, vdtunreg-wix3.wxi) and
// runs vdtunreg.exe nowhere itself; and read as WiX's preprocessor hands it
// on, each agrees with the other on what Windows acts on: the scope, the
// upgrade code and the upgrade's place, the components (ids, GUIDs in
// upper case, folders, key paths), the folders removed, the registry
// searches and the properties they set (secure or not), the properties
// that actions set (the install folder from its search, and where in each
// sequence), the custom actions (how each runs), their sequences and
// conditions.  The WiX 4 source runs vdtunreg.exe through the Util
// extension's quiet exec, its command line the quoted installed file, set
// under the same condition as the action runs.
#include "wix_sources.h"

#include "xml.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

const std::string wix4_schema = "http://wixtoolset.org/schemas/v4/wxs";
const std::string wix3_schema = "http://schemas.microsoft.com/wix/2006/wi";

std::string trimmed(const std::string &text) {
  auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos)
    return {};
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// TEXT with each run of white space one space, as the comparison reads a
// value that a source wraps.
std::string squeezed(const std::string &text) {
  std::string out;
  for (char c : text) {
    bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (!space)
      out += c;
    else if (out.empty() || out.back() != ' ')
      out += ' ';
  }
  return out;
}

// TEXT without the quotes around it, where it has them.
std::string unquoted(const std::string &text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

bool is_name(const std::string &text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_';
  });
}

// Whether TEXT is a GUID in upper case: five groups of hexadecimal digits.
bool is_guid_in_upper_case(const std::string &text) {
  int groups = 1;
  bool digits = false;
  for (char c : text) {
    if (c == '-' && digits) {
      ++groups;
      digits = false;
    } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
      digits = true;
    } else {
      return false;
    }
  }
  return groups == 5 && digits;
}

// Where a node of the preprocessed source was read: "<file>:<line>".
using Origins = std::map<const xmlNode *, std::string>;

// The source as WiX's preprocessor hands it on, as far as the examples and
// their includes use it: each <?include?> of a file in the includes'
// folder in its place (its Include element's content), <?define?>,
// <?ifdef?> and <?ifndef?> (with or without "var."), <?if?> on
// $(var.NAME) = or != a value, joined by AND, <?else?>, <?endif?> and
// <?error?> done, each $(var.NAME) replaced, and the comments left out.
// The directives are processing instructions, read in document order.
class Preprocessor {
public:
  Preprocessor(const fs::path &includes, std::vector<std::string> &failures)
    : includes_(includes), failures_(failures) {}

  xml::Document run(xmlDoc *source, const fs::path &path) {
    xml::Document out(xmlNewDoc(BAD_CAST "1.0"));
    out_ = out.get();
    xmlNode *root = xmlDocGetRootElement(source);
    xmlNode *copy = element(root, path);
    xmlDocSetRootElement(out_, copy);
    content(root->children, copy, path);
    if (!taken_.empty())
      failures_.push_back(path.string() + ": an <?if?> with no <?endif?>");
    return out;
  }

  const Origins &origins() const { return origins_; }

private:
  bool active() const { return std::find(taken_.begin(), taken_.end(), false) == taken_.end(); }

  std::string place(const xmlNode *node, const fs::path &path) const {
    return path.string() + ":" + std::to_string(xml::line(node));
  }

  // TEXT with each $(var.NAME) replaced by its value.
  std::string substituted(const std::string &text, const std::string &where) {
    std::string out;
    std::string::size_type at = 0;
    for (;;) {
      auto use = text.find("$(var.", at);
      auto end = use == std::string::npos ? use : text.find(')', use);
      if (end == std::string::npos)
        return out + text.substr(at);
      out += text.substr(at, use - at);
      auto name = text.substr(use + 6, end - use - 6);
      auto value = variables_.find(name);
      if (value == variables_.end())
        failures_.push_back(where + ": $(var." + name + ") is not defined");
      else
        out += value->second;
      at = end + 1;
    }
  }

  // A copy of ELEMENT for the output, without its content, each attribute
  // substituted.
  xmlNode *element(xmlNode *from, const fs::path &path) {
    xmlNode *copy = xmlDocCopyNode(from, out_, 2);
    auto where = place(from, path);
    for (xmlAttr *attribute = copy->properties; attribute != nullptr; attribute = attribute->next) {
      auto value = xml::text(reinterpret_cast<xmlNode *>(attribute));
      xmlSetNsProp(copy, attribute->ns, attribute->name, BAD_CAST substituted(value, where).c_str());
    }
    origins_[copy] = where;
    return copy;
  }

  void content(xmlNode *first, xmlNode *to, const fs::path &path) {
    for (xmlNode *node = first; node != nullptr; node = node->next) {
      if (node->type == XML_PI_NODE) {
        directive(node, to, path);
      } else if (!active()) {
        continue;
      } else if (node->type == XML_ELEMENT_NODE) {
        xmlNode *copy = xmlAddChild(to, element(node, path));
        content(node->children, copy, path);
      } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        xmlAddChild(to, xmlNewDocText(out_, BAD_CAST substituted(xml::text(node), place(node, path)).c_str()));
      }
    }
  }

  void directive(xmlNode *node, xmlNode *to, const fs::path &path) {
    std::string word = reinterpret_cast<const char *>(node->name);
    std::string argument = trimmed(xml::text(node));
    auto where = place(node, path);
    if (word == "ifdef" || word == "ifndef") {
      auto name = argument.rfind("var.", 0) == 0 ? argument.substr(4) : argument;
      taken_.push_back((variables_.count(name) != 0) == (word == "ifdef"));
    } else if (word == "if") {
      // In a branch not taken, as WiX does, it is not read.
      taken_.push_back(active() && holds(substituted(argument, where), where));
    } else if (word == "else" || word == "endif") {
      if (taken_.empty()) {
        failures_.push_back(where + ": <?" + word + "?> with no <?if?>");
      } else if (word == "else") {
        taken_.back() = !taken_.back();
      } else {
        taken_.pop_back();
      }
    } else if (!active()) {
      return;
    } else if (word == "define") {
      auto equals = argument.find('=');
      auto name = trimmed(argument.substr(0, equals));
      if (equals != std::string::npos && is_name(name))
        variables_[name] = unquoted(trimmed(argument.substr(equals + 1)));
      else
        failures_.push_back(where + ": <?define " + argument + "?> is beyond this check's preprocessor");
    } else if (word == "error") {
      failures_.push_back(where + ": <?error " + substituted(argument, where) + "?>");
    } else if (word == "include") {
      include(argument, to, where);
    } else {
      failures_.push_back(where + ": <?" + word + " " + argument + "?> is beyond this check's preprocessor");
    }
  }

  // Whether an <?if?>'s terms, "a = b" or "a != b" (either side quoted or
  // not) joined by AND, all hold.
  bool holds(const std::string &condition, const std::string &where) {
    bool all = true;
    std::string::size_type start = 0;
    for (;;) {
      auto end = condition.find(" AND ", start);
      auto term = condition.substr(start, end == std::string::npos ? std::string::npos : end - start);
      auto equals = term.find('=');
      bool negated = equals != std::string::npos && equals > 0 && term[equals - 1] == '!';
      auto left = unquoted(trimmed(term.substr(0, equals == std::string::npos ? 0 : equals - negated)));
      auto right = unquoted(trimmed(equals == std::string::npos ? "" : term.substr(equals + 1)));
      if (equals == std::string::npos || left.find_first_of("\"=!") != std::string::npos ||
          right.find('"') != std::string::npos)
        failures_.push_back(where + ": <?if " + condition + "?> is beyond this check's preprocessor");
      else if ((left == right) == negated)
        all = false;
      if (end == std::string::npos)
        return all;
      start = end + 5;
    }
  }

  void include(const std::string &name, xmlNode *to, const std::string &where) {
    auto path = includes_ / name;
    if (!fs::exists(path)) {
      failures_.push_back(where + ": includes " + name + ", which is not in " + includes_.string());
      return;
    }
    std::vector<std::string> errors;
    auto included = xml::read(path, errors);
    for (const auto &error : errors)
      failures_.push_back(error + " (not well-formed XML)");
    if (!included)
      return;
    xmlNode *root = xmlDocGetRootElement(included.get());
    if (root == nullptr || std::string(reinterpret_cast<const char *>(root->name)) != "Include") {
      failures_.push_back(path.string() + ": its root is not an Include element");
      return;
    }
    content(root->children, to, path);
  }

  fs::path includes_;
  std::vector<std::string> &failures_;
  std::map<std::string, std::string> variables_;
  std::vector<bool> taken_;  // each open <?if?>: whether its branch is taken
  xmlDoc *out_ = nullptr;
  Origins origins_;
};

// One thing a source says that the other must say the same, and where.
struct Said {
  std::string what;
  std::string where;
  bool operator<(const Said &other) const { return what < other.what; }
};

// What a preprocessed source says of each thing compared, sorted: scope,
// components, folders, registry values, searches, actions, schedule,
// upgrade.
class Summary {
public:
  static std::vector<Said> of(xmlDoc *source, const Origins &origins, bool wix3) {
    Summary summary(xmlDocGetRootElement(source), origins, wix3 ? wix3_schema : wix4_schema);
    wix3 ? summary.upgrade3() : summary.upgrade4();
    summary.items();
    summary.searches();
    wix3 ? summary.settings3() : summary.settings4();
    summary.actions(wix3);
    std::sort(summary.said_.begin(), summary.said_.end());
    return summary.said_;
  }

private:
  Summary(xmlNode *root, const Origins &origins, const std::string &ns) : root_(root), origins_(origins), ns_(ns) {}

  std::vector<xmlNode *> all(const std::string &expression, xmlNode *from = nullptr) const {
    return xml::find(from != nullptr ? from : root_, expression, ns_);
  }

  // The attribute as the comparison reads it: white space squeezed.
  static std::string value(const xmlNode *element, const char *name) {
    return squeezed(xml::attribute(element, name));
  }

  void add(const std::string &what, const xmlNode *element) {
    auto origin = origins_.find(element);
    said_.push_back({what, origin != origins_.end() ? origin->second : "?"});
  }

  void upgrade3() {
    for (auto *package : all("(//w:Package)[1]"))
      add("scope: " + value(package, "InstallScope"), package);
    for (auto *product : all("(//w:Product)[1]"))
      add("upgrade code: " + value(product, "UpgradeCode"), product);
    // The older version is removed right after InstallInitialize: wixl
    // places it where the source says.
    for (auto *remove : all("//w:RemoveExistingProducts"))
      add("upgrade: RemoveExistingProducts at " + value(remove, "Sequence"), remove);
  }

  void upgrade4() {
    for (auto *package : all("(//w:Package)[1]")) {
      add("scope: " + value(package, "Scope"), package);
      add("upgrade code: " + value(package, "UpgradeCode"), package);
    }
    for (auto *upgrade : all("//w:MajorUpgrade")) {
      auto schedule = value(upgrade, "Schedule");
      // WiX schedules it one after InstallInitialize (1500).
      if (schedule == "afterInstallInitialize")
        add("upgrade: RemoveExistingProducts at 1501", upgrade);
      else
        add("upgrade: MajorUpgrade Schedule [" + schedule + "], not written out as afterInstallInitialize", upgrade);
    }
  }

  void items() {
    for (auto *component : all("//w:Component"))
      add("component " + value(component, "Id") + ": " + value(component, "Guid"), component);
    // Folders: a WiX 3 source's TARGETDIR is a WiX 4 source's implied root.
    for (auto *directory : all("//w:Directory | //w:StandardDirectory"))
      if (value(directory, "Id") != "TARGETDIR")
        add("folder " + value(directory, "Id") + ": [" + value(directory, "Name") + "]", directory);
    for (const char *kind : {"File", "RegistryValue", "RemoveFolder"})
      for (auto *item : all(std::string("//w:") + kind)) {
        std::string shown;
        for (const char *name : {"Id", "Name", "Root", "Key", "Type", "Value", "KeyPath", "On"})
          if (auto found = value(item, name); !found.empty())
            shown += std::string(" ") + name + "=" + found;
        add(std::string(kind) + ":" + shown, item);
      }
  }

  // Each registry search, and the property it sets.
  void searches() {
    for (auto *search : all("//w:Property/w:RegistrySearch")) {
      std::string shown = " Secure=" + value(search->parent, "Secure");
      for (const char *name : {"Id", "Root", "Key", "Name", "Type"})
        shown += std::string(" ") + name + "=" + value(search, name);
      add("search for " + value(search->parent, "Id") + ":" + shown, search);
    }
  }

  // Each property that an action sets from formatted text (type 51), and
  // where in each sequence: in WiX 3's source a CustomAction with a
  // Property, scheduled by number; in WiX 4's a SetProperty for a property
  // that no action is named after, one after the action it follows in each
  // sequence that it names.
  void settings3() {
    for (auto *action : all("//w:CustomAction[@Property != '']")) {
      auto id = value(action, "Id");
      for (const char *sequence : {"InstallUISequence", "InstallExecuteSequence"}) {
        std::string at, condition;
        auto steps = all(std::string("//w:") + sequence + "/w:Custom[@Action='" + id + "']");
        if (!steps.empty()) {
          at = value(steps.front(), "Sequence");
          condition = trimmed(squeezed(xml::text(steps.front())));
        }
        add("sets " + value(action, "Property") + " to [" + value(action, "Value") + "] by " + id + ": " + sequence +
              " at [" + at + "] [" + condition + "]",
            action);
      }
    }
  }

  void settings4() {
    const std::map<std::string, int> standard_steps{{"AppSearch", 50}};
    for (auto *setting : all("//w:SetProperty")) {
      auto property = value(setting, "Id");
      if (!all("//w:CustomAction[@Id='" + property + "']").empty())
        continue;
      std::string at;
      if (auto step = standard_steps.find(value(setting, "After")); step != standard_steps.end())
        at = std::to_string(step->second + 1);
      auto when = value(setting, "Sequence");
      std::vector<std::string> sequences;
      if (when == "both" || when == "ui")
        sequences.push_back("InstallUISequence");
      if (when == "both" || when == "execute")
        sequences.push_back("InstallExecuteSequence");
      for (const auto &sequence : sequences)
        add("sets " + property + " to [" + value(setting, "Value") + "] by " + value(setting, "Action") + ": " +
              sequence + " at [" + at + "] [" + value(setting, "Condition") + "]",
            setting);
    }
  }

  // How each action runs, and when; in the WiX 4 source through the quiet
  // exec, its command line the property of its own name.
  void actions(bool wix3) {
    for (auto *action : all("//w:CustomAction[not(@Property != '')]")) {
      auto id = value(action, "Id");
      std::string shown;
      for (const char *name : {"Execute", "Impersonate", "TerminalServerAware", "Return"})
        shown += std::string(" ") + name + "=" + value(action, name);
      add("action " + id + ":" + shown, action);
      std::string step_condition;
      for (auto *step : all("//w:Custom[@Action='" + id + "']")) {
        step_condition = wix3 ? trimmed(squeezed(xml::text(step))) : value(step, "Condition");
        add("schedule " + id + ": " + value(step, "Sequence") + " [" + step_condition + "]", step);
      }
      if (wix3) {
        add("runs " + id + ": " + value(action, "FileKey"), action);
        continue;
      }
      auto entry = value(action, "DllEntry");
      auto runs = entry + " without its command line";
      for (auto *setting : all("//w:SetProperty[@Id='" + id + "']")) {
        auto command = value(setting, "Value");
        auto when = value(setting, "Sequence");
        auto condition = value(setting, "Condition");
        // The installed file: its folder's property, and its name.
        std::string file_id;
        const std::string folder = "\"[INSTALLDIR]";
        auto name = command.size() > folder.size() + 1 && command.rfind(folder, 0) == 0 && command.back() == '"'
                      ? command.substr(folder.size(), command.size() - folder.size() - 1)
                      : std::string();
        if (!name.empty() && name.find_first_of("\"'") == std::string::npos)
          for (auto *file : all("//w:File[@Name='" + name + "']"))
            file_id = value(file, "Id");
        if (!file_id.empty() && when == "execute" && condition == step_condition)
          runs = file_id;
        else
          runs = entry + " of [" + command + "], set in [" + when + "] on [" + condition + "]";
      }
      if (entry != "WixQuietExec")
        runs = "[" + entry + "], not the quiet exec";
      add("runs " + id + ": " + runs, action);
    }
  }

  xmlNode *root_;
  const Origins &origins_;
  std::string ns_;
  std::vector<Said> said_;
};

// One form of an example: its path, what it must include, its schema.
struct Form {
  fs::path path;
  std::string include;
  std::string schema;
  std::string schema_name;
};

// What FORM says, read and preprocessed, with the checks of its own text
// and of its GUIDs; nothing where it is not well-formed.
std::optional<std::vector<Said>> read(const Form &form, const fs::path &includes, bool wix3,
                                      std::vector<std::string> &failures) {
  std::vector<std::string> errors;
  auto own = xml::read(form.path, errors);
  for (const auto &error : errors)
    failures.push_back(error + " (not well-formed XML)");
  if (!own)
    return std::nullopt;
  xmlNode *root = xmlDocGetRootElement(own.get());
  bool includes_it = false;
  for (auto *directive : xml::find(root, "//processing-instruction('include')"))
    includes_it = includes_it || trimmed(xml::text(directive)) == form.include;
  if (!includes_it)
    failures.push_back(form.path.string() + " does not include " + form.include);
  for (auto *action : xml::find(root, "//*[local-name()='CustomAction']"
                                      "[@FileKey='vdtunreg.exe' or @*[contains(., 'WixQuietExec')]]"))
    failures.push_back(form.path.string() + ":" + std::to_string(xml::line(action)) +
                       ": runs vdtunreg.exe itself, not through " + form.include);
  if (std::string(reinterpret_cast<const char *>(root->name)) != "Wix" || root->ns == nullptr ||
      form.schema != reinterpret_cast<const char *>(root->ns->href))
    failures.push_back(form.path.string() + " is not in " + form.schema_name + " (<Wix xmlns=\"" + form.schema +
                       "\">)");

  Preprocessor preprocessor(includes, failures);
  auto source = preprocessor.run(own.get(), form.path);
  xmlNode *out = xmlDocGetRootElement(source.get());
  for (auto *code : xml::find(out, "//@Guid | //@UpgradeCode")) {
    auto value = xml::text(code);
    if (!is_guid_in_upper_case(value))
      failures.push_back(preprocessor.origins().at(code->parent) + ": " +
                         reinterpret_cast<const char *>(code->name) + "=\"" + value + "\" is not a GUID in upper case");
  }
  return Summary::of(source.get(), preprocessor.origins(), wix3);
}

}  // namespace

std::vector<std::string> wix_source_failures(const fs::path &examples, const fs::path &includes,
                                             const std::string &example) {
  std::vector<std::string> failures;
  Form v4{examples / (example + ".wxs"), "vdtunreg.wxi", wix4_schema, "the v4 schema"};
  Form v3{examples / (example + "-wix3.wxs"), "vdtunreg-wix3.wxi", wix3_schema, "WiX 3's schema"};
  auto source4 = read(v4, includes, false, failures);
  auto source3 = read(v3, includes, true, failures);
  if (!source4 || !source3)
    return failures;

  const auto &said4 = *source4;
  const auto &said3 = *source3;
  std::vector<Said> only4, only3;
  std::set_difference(said4.begin(), said4.end(), said3.begin(), said3.end(), std::back_inserter(only4));
  std::set_difference(said3.begin(), said3.end(), said4.begin(), said4.end(), std::back_inserter(only3));
  if (only4.empty() && only3.empty())
    return failures;
  std::string shown = v4.path.filename().string() + " and " + v3.path.filename().string() + " differ:";
  for (const auto &said : only4)
    shown += "\n    only in WiX 4: " + said.what + "   (" + said.where + ")";
  for (const auto &said : only3)
    shown += "\n    only in WiX 3: " + said.what + "   (" + said.where + ")";
  failures.push_back(shown);
  return failures;
}
