// The Windows Installer packages built twice, compared: the kit's own,
// built with wixl from the examples' WiX 3 sources, and the same packages
// built with WiX 4 or later from the v4 sources, given on the command line
// in their place.  They must agree on what Windows acts on: the scope, the
// upgrade, the registry searches and the properties they set, the
// sequence and conditions of the standard actions that bound
// the example's and of the example's own (in the InstallUISequence too,
// where the install folder is set from its search), each action's options
// (deferred, impersonated, Terminal Server aware, waited for, checked) and
// what it runs, the components, their folders and key paths, and the folders
// removed.  How the action starts the program is left aside: wixl's is an
// exe custom action on the installed file, WiX's the Util extension's
// quiet exec, whose command line a property-setting action sets.  Read
// with Windows Installer's own database functions.
#include "installer.h"

#include <msi.h>
#include <msidefs.h>
#include <msiquery.h>

#include <algorithm>
#include <set>

namespace installer {

using namespace conformance;

namespace {

// The standard actions whose places the example's actions, the search for
// the install folder and the upgrade are set between.
const char *const Bounds[] = {"AppSearch",         "CostFinalize", "InstallValidate", "RemoveExistingProducts",
                              "InstallInitialize", "RemoveFiles",  "InstallFinalize"};

// Custom action types (the low six bits), and the option bits compared.
const int ExeFromFile = 18, DllFromBinary = 1, PropertyFromFormatted = 51;
const int Options = 0xFFC0;

using Row = std::vector<std::string>;

// The summary information's word count: bit 8 is "no elevation needed".
int word_count(const Database &db) {
  MSIHANDLE summary = 0;
  INT value = 0;
  if (MsiGetSummaryInformationW(db.handle, nullptr, 0, &summary) == ERROR_SUCCESS) {
    UINT type = 0;
    FILETIME time;
    DWORD size = 0;
    MsiSummaryInfoGetPropertyW(summary, PID_WORDCOUNT, &type, &value, &time, nullptr, &size);
    MsiCloseHandle(summary);
  }
  return value;
}

int number(const std::string &text) { return std::atoi(text.c_str()); }

// The long target name of a Directory row's DefaultDir
// ("short|long:source").
std::string long_name(std::string name) {
  name = name.substr(0, name.find(':'));
  return name.substr(name.find('|') + 1);
}

// A sequence table's rows (action, condition, sequence), by action.
std::map<std::string, Row> steps_of(const Database &db, const std::string &table) {
  std::map<std::string, Row> steps;
  for (const auto &row : db.rows("SELECT `Action`, `Condition`, `Sequence` FROM `" + table + "`"))
    steps[row[0]] = row;
  return steps;
}

// Where ACTION is in STEPS, and on what condition.
std::string step_in(const std::map<std::string, Row> &steps, const std::string &action) {
  const auto found = steps.find(action);
  return found == steps.end() ? std::string("not in the sequence")
                              : "at " + found->second[2] + " [" + found->second[1] + "]";
}

// What a package says of everything compared, as lines.
std::set<std::string> summary_of(const Database &db) {
  std::set<std::string> lines;
  for (const auto &row : db.rows("SELECT `Property`, `Value` FROM `Property`"))
    if (row[0] == "ALLUSERS" || row[0] == "MSIINSTALLPERUSER" || row[0] == "UpgradeCode")
      lines.insert("property " + row[0] + " = " + row[1]);
  lines.insert(std::string("elevation ") + (word_count(db) & 8 ? "not needed" : "needed"));
  // WiX writes the product's language into the rows, wixl none: for a
  // product in one language they find the same products, so the language
  // is left aside.
  for (const auto &row :
       db.rows("SELECT `UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`, `ActionProperty` FROM `Upgrade`"))
    lines.insert("upgrade " + row[0] + " from [" + row[1] + "] to [" + row[2] + "] attributes " + row[3] + " sets " +
                 row[4]);

  for (const auto &row : db.rows("SELECT `AppSearch`.`Property`, `RegLocator`.`Root`, `RegLocator`.`Key`, "
                                 "`RegLocator`.`Name`, `RegLocator`.`Type` FROM `AppSearch`, `RegLocator` "
                                 "WHERE `AppSearch`.`Signature_` = `RegLocator`.`Signature_`"))
    lines.insert("search for " + row[0] + ": registry root " + row[1] + " " + row[2] + " [" + row[3] + "] type " +
                 row[4]);

  auto steps = steps_of(db, "InstallExecuteSequence");
  const auto step = [&](const std::string &action) { return step_in(steps, action); };
  for (const char *action : Bounds)
    lines.insert("sequence " + std::string(action) + " " + step(action));

  // The installed files, each as the quoted "[FOLDER]name" of its
  // component's folder and its long name, which the quiet exec's command
  // line names it by.
  std::map<std::string, std::string> folders, files;
  for (const auto &row : db.rows("SELECT `Component`, `Directory_` FROM `Component`"))
    folders[row[0]] = row[1];
  for (const auto &row : db.rows("SELECT `File`, `Component_`, `FileName` FROM `File`"))
    files["\"[" + folders[row[1]] + "]" + long_name(row[2]) + "\""] = row[0];

  // Each custom action but the quiet exec's property setters: its options,
  // its place, and what it runs.
  std::map<std::string, Row> actions;
  for (const auto &row : db.rows("SELECT `Action`, `Type`, `Source`, `Target` FROM `CustomAction`"))
    actions[row[0]] = row;
  // The client's sequence: the search, the custom actions (the folder set
  // from the search), and where the folders are resolved.
  const auto ui_steps = steps_of(db, "InstallUISequence");
  for (const auto &ui_step : ui_steps)
    if (ui_step.first == "AppSearch" || ui_step.first == "CostFinalize" || actions.count(ui_step.first))
      lines.insert("ui sequence " + ui_step.first + " " + step_in(ui_steps, ui_step.first));
  for (const auto &[name, row] : actions) {
    const int type = number(row[1]);
    std::string runs = "type " + std::to_string(type & 0x3F) + " [" + row[2] + "] [" + row[3] + "]";
    if ((type & 0x3F) == ExeFromFile && row[3].empty()) {
      runs = "the installed file " + row[2];
    } else if ((type & 0x3F) == DllFromBinary && row[3] == "WixQuietExec") {
      // Its command line is the property of its own name, which an action
      // sets before it, on the same condition.
      runs = "the quiet exec of an unset command line";
      for (const auto &[setter, set] : actions) {
        const std::string target = set[3];
        if ((number(set[1]) & 0x3F) != PropertyFromFormatted || set[2] != name)
          continue;
        const bool before = steps.count(setter) && steps.count(name) &&
                            number(steps[setter][2]) < number(steps[name][2]);
        if (files.count(target) && before && steps[setter][1] == steps[name][1])
          runs = "the installed file " + files[target];
        else
          runs = "the quiet exec of [" + target + "], set " + step(setter);
      }
    } else if ((type & 0x3F) == PropertyFromFormatted && actions.count(row[2]) &&
               (number(actions[row[2]][1]) & 0x3F) == DllFromBinary) {
      continue;
    }
    char options[16];
    std::snprintf(options, sizeof options, "0x%04x", type & Options);
    lines.insert("action " + name + " options " + options + " " + step(name) + ", runs " + runs);
  }

  std::map<std::string, Row> registry;
  for (const auto &row : db.rows("SELECT `Registry`, `Root`, `Key`, `Name` FROM `Registry`"))
    registry[row[0]] = row;
  for (const auto &row :
       db.rows("SELECT `Component`, `ComponentId`, `Directory_`, `Attributes`, `KeyPath` FROM `Component`")) {
    std::string key_path = "the folder";
    if (number(row[3]) & msidbComponentAttributesRegistryKeyPath) {
      const auto value = registry.find(row[4]);
      key_path = value == registry.end() ? "no registry value"
                                         : "registry root " + value->second[1] + " " + value->second[2] + " [" +
                                               value->second[3] + "]";
    } else if (!row[4].empty()) {
      key_path = "the file " + row[4];
    }
    lines.insert("component " + row[0] + " " + row[1] + " in " + row[2] + " attributes " + row[3] + ", key path " +
                 key_path);
  }
  // The package's own folders: the standard ones, under the root, are
  // Windows' to name.
  for (const auto &row : db.rows("SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`"))
    if (row[0] != "TARGETDIR" && row[1] != "TARGETDIR" && !row[1].empty() && row[1] != row[0])
      lines.insert("folder " + row[0] + " in " + row[1] + " named " + long_name(row[2]));
  for (const auto &row :
       db.rows("SELECT `FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode` FROM `RemoveFile`"))
    lines.insert("removes " + row[0] + " of " + row[1] + ": [" + row[2] + "] in " + row[3] + " mode " + row[4]);
  return lines;
}

Differences wix_build_matches_the_kits() {
  Differences differences;
  size_t compared = 0;
  for (const auto &name : msi_packages()) {
    const std::wstring kits = own_folder() + name, given = kit_file(name);
    if (lstrcmpiW(kits.c_str(), given.c_str()) == 0)
      continue;
    ++compared;
    const Context package(narrow(name));
    const Database wixl(kits), wix(given);
    if (!wixl.handle || !wix.handle) {
      DIFFER(differences, "cannot open " + narrow(wixl.handle ? given : kits) + " (MsiOpenDatabaseW): error " +
                              std::to_string(wixl.handle ? wix.error : wixl.error));
      continue;
    }
    const auto expected = summary_of(wixl), found = summary_of(wix);
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(missing));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    for (const auto &line : missing)
      DIFFER(differences, "the kit's has, " + narrow(given) + " has not: " + line);
    for (const auto &line : extra)
      DIFFER(differences, narrow(given) + " has, the kit's has not: " + line);
  }
  if (compared == 0)
    throw NotRun{"no Windows Installer package given on the command line in place of the kit's own to compare with"};
  return differences;
}

}  // namespace

std::vector<Test> msi_table_tests() { return {{"msi-tables", "wix_build_matches_the_kits", wix_build_matches_the_kits}}; }

}  // namespace installer
