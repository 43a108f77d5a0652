// What Windows acts on in a package of the example as built, and Wine
// cannot show:
//  - two custom actions run vdtunreg.exe from its installed file (type 18),
//    in the installer's script (in-script, 0x400, and neither rollback nor
//    commit, 0x300), waited for (not async, 0x80), their result ignored
//    (0x40, Return="ignore"), so that a vdtunreg.exe that is missing or
//    exits non-zero leaves the product removable: one as the user who
//    removes the product (impersonated), for their half of the class root,
//    which Wine does not merge, and Terminal Server aware (0x4000), or on a
//    Remote Desktop Session Host Windows runs it as LocalSystem; one with
//    the system's rights (no-impersonate, 0x800), for the machine's half:
//    with UAC an action without both bits runs as the user, whose
//    deletions under HKEY_LOCAL_MACHINE fail;
//  - each is scheduled between InstallInitialize and RemoveFiles, on
//    removal of the whole product and not while an upgrade removes an older
//    version (Windows sets UPGRADINGPRODUCTCODE then; Wine does not);
//  - the package reads back the folder it was installed to before the
//    folders are resolved: AppSearch, before CostFinalize, sets a property
//    of its own from the raw value (RegLocator type 2) that one of its
//    components writes as [INSTALLDIR], and an action of type 51 sets
//    INSTALLDIR from it on "Installed AND" that property, between AppSearch
//    and CostFinalize in the InstallUISequence and the
//    InstallExecuteSequence: at a removal, a repair or a modify, and at a
//    newer version's install that finds this one (the Upgrade row's
//    property for older versions) and names no folder, so that the upgrade
//    keeps the user's folder; not at a first install, as the value found
//    would override the folder given (Windows finds a per-machine folder
//    from the file's key path too; Wine does not, and the per-user
//    package's key paths are registry values); the search is in the half
//    that the package is for (HKLM, root 2, per machine; HKCU, root 1, per
//    user), and in the same view as the component that writes the value
//    (both 64-bit, RegLocator type 0x10 and component attribute 0x100, or
//    neither), or on 64-bit Windows it reads the other view and finds
//    nothing; that property is not secure (the server runs AppSearch
//    itself; secure, a command-line value would reach an elevated server
//    where the registry holds none), and the upgrade's property is;
//  - the package has a major upgrade: an Upgrade row for its own
//    UpgradeCode, and RemoveExistingProducts right after InstallInitialize,
//    no action between them (ICE63): the older version is removed inside
//    this install's transaction, and a failed install puts it back (before
//    InstallInitialize, it is removed whole first, and a failed install
//    leaves neither; after InstallFinalize, a failed removal of the older
//    version leaves both);
//  - every GUID is in upper case, as Windows Installer's GUID type is: the
//    product code (ICE24), the UpgradeCode and each component's (ICE03);
//  - a component under a user's profile folder has a value under
//    HKEY_CURRENT_USER as its key path, not a file (ICE38), and each folder
//    it makes there is removed on uninstall (ICE64);
//  - the per-user package has no ALLUSERS, and one action only,
//    impersonated: one as LocalSystem would take the machine's half, which
//    another install's registration may hold, and leave the user's; the
//    per-machine package has ALLUSERS 1, and both.
#include "msi_checks.h"

#include "checks.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>

namespace msi {

const std::vector<std::string> CheckedTables = {"CustomAction", "InstallExecuteSequence", "InstallUISequence",
                                                "Upgrade", "Property", "Component", "Registry", "RemoveFile",
                                                "Directory", "AppSearch", "RegLocator"};

namespace {

// TEXT as an integer, or none where it is null or not one.
std::optional<long> number(const std::string &text) {
  if (text.empty())
    return std::nullopt;
  errno = 0;
  char *end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0)
    return std::nullopt;
  return value;
}

long bits(const std::string &text) { return number(text).value_or(0); }

// Whether A and B are numbers and A is greater than B.
bool after(const std::string &a, const std::string &b) {
  const auto x = number(a), y = number(b);
  return x && y && *x > *y;
}

std::string joined(const std::vector<std::string> &parts, const std::string &separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i ? separator : "") + parts[i];
  return text;
}

const checks::Pattern upper_guid("\\{[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+\\}");

class Check {
public:
  Check(const Tables &tables, Scope scope)
      : scope(scope), actions(of(tables, "CustomAction")), execute(of(tables, "InstallExecuteSequence")),
        ui(of(tables, "InstallUISequence")), upgrades(of(tables, "Upgrade")), properties(of(tables, "Property")),
        components(of(tables, "Component")), registry(of(tables, "Registry")), remove_files(of(tables, "RemoveFile")),
        directories(of(tables, "Directory")), searches(of(tables, "AppSearch")), locators(of(tables, "RegLocator")) {
  }

  std::vector<std::string> run() {
    install_initialize = sequence_of(execute, "InstallInitialize");
    removal_actions();
    guids_and_upgrade();
    folder_read_back();
    profile_components();
    return failures;
  }

private:
  static const Table &of(const Tables &tables, const char *name) { return table_of(tables, name, "the package"); }

  void expect(bool holds, const std::string &what) {
    if (!holds)
      failures.push_back(what);
  }

  // The field COLUMN of the row KEY of TABLE, or "" where it has none.
  static std::string field(const Table &table, const std::string &key, const std::string &column) {
    const Row *row = table.find(key);
    return row ? table.get(*row, column) : "";
  }
  static std::string sequence_of(const Table &sequence, const std::string &action) {
    return field(sequence, action, "Sequence");
  }
  std::string property(const std::string &name) const { return field(properties, name, "Value"); }

  // The custom action NAME: vdtunreg.exe from its installed file, in the
  // installer's script, waited for, as the user (IMPERSONATED) or as
  // LocalSystem, on a full removal, between InstallInitialize and
  // RemoveFiles.
  void expect_action(const std::string &name, bool impersonated) {
    const Row *action = actions.find(name);
    const Row *step = execute.find(name);
    if (!action || !step) {
      failures.push_back("the package has no custom action " + name + " in its InstallExecuteSequence");
      return;
    }
    const std::string type = actions.get(*action, "Type");
    const std::string source = actions.get(*action, "Source");
    const long t = bits(type);
    const std::string its = name + "'s type " + type;
    expect((t & 0x3F) == 18 && source == "vdtunreg.exe",
           name + " is of type " + type + " on " + source + ", not an exe from the installed file vdtunreg.exe (18)");
    expect(t & 0x400, its + " lacks the in-script bit 0x400: it runs immediately, as the user");
    expect((t & 0x300) == 0, its + " has a rollback or commit bit (0x300): it runs only then");
    if (impersonated) {
      expect((t & 0x800) == 0,
             its + " has the no-impersonate bit 0x800: it runs as LocalSystem, whose class root holds no user's half");
      expect(t & 0x4000,
             its + " lacks the Terminal Server aware bit 0x4000: on a Remote Desktop Session Host it runs as "
                   "LocalSystem");
    } else {
      expect(t & 0x800, its + " lacks the no-impersonate bit 0x800: it runs as the user");
    }
    expect((t & 0x80) == 0, its + " has the async bit 0x80: the removal does not wait for it");
    expect(t & 0x40, its + " lacks the bit 0x40 (Return=\"ignore\"): a vdtunreg.exe that is missing or exits "
                           "non-zero fails the removal");

    const std::string condition = execute.get(*step, "Condition");
    const std::string sequence = execute.get(*step, "Sequence");
    const std::string remove_at = sequence_of(execute, "RemoveFiles");
    expect(condition == "REMOVE=\"ALL\" AND NOT UPGRADINGPRODUCTCODE",
           name + "'s condition is [" + condition + "], not [REMOVE=\"ALL\" AND NOT UPGRADINGPRODUCTCODE]");
    expect(after(sequence, install_initialize) && after(remove_at, sequence),
           name + " is at " + sequence + ", not between InstallInitialize (" + install_initialize +
               ") and RemoveFiles (" + remove_at + ")");
  }

  // The user's half, as whoever removes the product; for a per-machine
  // package, the machine's too, as LocalSystem.
  void removal_actions() {
    expect_action("RemoveUserVdtRegistration", true);
    if (scope == Scope::PerMachine) {
      expect_action("RemoveVdtRegistration", false);
      const std::string all_users = property("ALLUSERS");
      expect(all_users == "1",
             "the per-machine package's ALLUSERS is [" + all_users + "], not 1: it installs for the user");
      return;
    }
    expect(!actions.find("RemoveVdtRegistration"), "the per-user package has an action RemoveVdtRegistration");
    expect(!properties.find("ALLUSERS"), "the per-user package sets ALLUSERS: it installs for the machine");
    // Nor any other action that runs vdtunreg.exe as LocalSystem.
    for (const auto &row : actions.rows) {
      const std::string type = actions.get(row, "Type");
      const std::string source = actions.get(row, "Source");
      expect(!(source == "vdtunreg.exe" && (bits(type) & 0x800)),
             "the per-user package's action " + row[0] + " runs " + source + " as LocalSystem (type " + type + ")");
    }
  }

  void guids_and_upgrade() {
    for (const auto &[name, ice] : {std::pair{"ProductCode", "ICE24"}, std::pair{"UpgradeCode", "ICE03"}}) {
      const std::string value = property(name);
      expect(upper_guid.matches(value),
             std::string("the ") + name + " is [" + value + "], not a GUID in upper case (" + ice + ")");
    }
    upgrade_code = property("UpgradeCode");
    for (const auto &row : upgrades.rows)
      expect(upper_guid.matches(row[0]),
             "the Upgrade table's UpgradeCode " + row[0] + " is not a GUID in upper case");
    expect(upgrades.find(upgrade_code) && execute.find("RemoveExistingProducts"),
           "no major upgrade: no Upgrade row for the UpgradeCode " + upgrade_code + ", or no RemoveExistingProducts");
    const std::string remove_existing = sequence_of(execute, "RemoveExistingProducts");
    if (remove_existing.empty())
      return;
    bool between = false;
    for (const auto &row : execute.rows) {
      const std::string at = execute.get(row, "Sequence");
      between = between || (after(at, install_initialize) && after(remove_existing, at));
    }
    expect(after(remove_existing, install_initialize) && !between,
           "RemoveExistingProducts is at " + remove_existing + ", not right after InstallInitialize (" +
               install_initialize + "): the older version is not removed inside this install's transaction, and "
               "a failed install does not put it back");
  }

  // The folder read back: AppSearch sets a property of its own, before
  // CostFinalize resolves the folders, from a raw registry value that the
  // package writes as [INSTALLDIR], in the same root; an action of type 51
  // sets INSTALLDIR from it, after AppSearch and before CostFinalize in
  // both sequences, where the product is installed only.  A RegLocator's
  // Root has no per-user-or-machine value (-1), which a Registry row may
  // have.
  void folder_read_back() {
    expect(!searches.find("INSTALLDIR"), "AppSearch sets INSTALLDIR itself: the value found overrides the folder "
                                         "at every install, an INSTALLDIR= on the command line too");
    std::string found_in, setter;
    const checks::Pattern bracketed("\\[([A-Za-z0-9_.]+)\\]");
    for (const auto &row : actions.rows) {
      std::vector<std::string> target;
      const std::string text = actions.get(row, "Target");
      if ((bits(actions.get(row, "Type")) & 0x3F) == 51 && actions.get(row, "Source") == "INSTALLDIR" &&
          bracketed.matches(text, &target)) {
        found_in = target[1];
        setter = row[0];
      }
    }
    // The search as root, key, name and kind (its type but the 64-bit
    // bit, 0x10), and its view: 64-bit or 32-bit.
    std::vector<std::string> search;
    std::string search_64;
    if (const Row *found = found_in.empty() ? nullptr : searches.find(found_in)) {
      if (const Row *locator = locators.find(searches.get(*found, "Signature_"))) {
        const long type = bits(locators.get(*locator, "Type"));
        search = {locators.get(*locator, "Root"), locators.get(*locator, "Key"), locators.get(*locator, "Name"),
                  std::to_string(type & ~0x10L)};
        search_64 = std::to_string((type >> 4) & 1);
      }
    }
    // The value written as [INSTALLDIR], the same way, and its component's
    // view (attribute 0x100, 64-bit).
    std::vector<std::string> written;
    std::string written_64;
    for (const auto &row : registry.rows) {
      if (registry.get(row, "Value") != "[INSTALLDIR]")
        continue;
      for (const char *column : {"Root", "Key", "Name"})
        written.push_back(registry.get(row, column));
      written.push_back("2");
      if (const Row *component = components.find(registry.get(row, "Component_")))
        written_64 = std::to_string((bits(components.get(*component, "Attributes")) >> 8) & 1);
    }
    expect(!search.empty() && search == written,
           "INSTALLDIR is read back from [" + joined(search, " ") + "] (root, key, name, type; by a search into [" +
               found_in + "] that an action of type 51 sets it from), not from the raw value the package writes "
               "as [INSTALLDIR], [" + joined(written, " ") + "]: the removal resolves the default folder, and does "
               "not find a vdtunreg.exe installed elsewhere");
    expect(search_64 == written_64,
           "the install folder's search is in the 64-bit view [" + search_64 + "] where the component that writes "
               "it is [" + written_64 + "] (RegLocator type 0x10, component attribute 0x100): on 64-bit Windows it "
               "reads the other view, and finds nothing");
    // Per machine in the machine's half (HKLM, 2), per user in the user's
    // (HKCU, 1): the other half holds another install's value, or none.
    const std::string root = search.empty() ? "" : search[0];
    if (scope == Scope::PerMachine)
      expect(root == "2", "the install folder's search is in root [" + root + "], not 2 (HKEY_LOCAL_MACHINE): a "
                          "per-machine package reads the folder from one user's half");
    else
      expect(root == "1", "the install folder's search is in root [" + root + "], not 1 (HKEY_CURRENT_USER): a "
                          "per-user package reads the folder from the machine's half, which another install may "
                          "hold");
    const std::string app_search = sequence_of(execute, "AppSearch");
    const std::string cost_finalize = sequence_of(execute, "CostFinalize");
    expect(after(cost_finalize, app_search), "AppSearch is at [" + app_search + "], not before CostFinalize (" +
                                                 cost_finalize + "): INSTALLDIR is resolved before it is read back");

    // Where the product is installed, or in a newer version's install that
    // finds it (the Upgrade row's property for the package's own
    // UpgradeCode and older versions, which FindRelatedProducts sets
    // before AppSearch) and names no folder.
    std::string detected;
    for (const auto &row : upgrades.rows)
      if (row[0] == upgrade_code && upgrades.get(row, "VersionMin").empty() &&
          !upgrades.get(row, "VersionMax").empty())
        detected = upgrades.get(row, "ActionProperty");
    const std::string keeps_folder = found_in + " AND (Installed OR (" + detected + " AND NOT INSTALLDIR))";
    if (!setter.empty()) {
      for (const auto &[sequence, name] : {std::pair{&ui, "InstallUISequence"},
                                           std::pair{&execute, "InstallExecuteSequence"}}) {
        const Row *step = sequence->find(setter);
        const std::string at = step ? sequence->get(*step, "Sequence") : "";
        std::string first, last;
        if (sequence->find("AppSearch") && sequence->find("CostFinalize")) {
          first = sequence_of(*sequence, "AppSearch");
          last = sequence_of(*sequence, "CostFinalize");
        }
        expect(after(at, first) && after(last, at),
               setter + ", which sets INSTALLDIR from " + found_in + ", is at [" + at + "] in the " + name +
                   ", not between AppSearch [" + first + "] and CostFinalize [" + last +
                   "]: the folder is resolved without it");
        if (!step)
          continue;
        const std::string condition = sequence->get(*step, "Condition");
        expect(condition == keeps_folder,
               setter + "'s condition in the " + name + " is [" + condition + "], not [" + keeps_folder +
                   "]: where the product is installed and in an upgrade that names no folder only, or the value "
                   "found overrides the folder at an install, an upgrade's INSTALLDIR= too, or the upgrade moves "
                   "the product to the default folder");
      }
    }

    // Not secure: AppSearch and the setter run again in the execute
    // sequence, on the server; a secure property given on the command line
    // would reach the elevated server where the registry holds no value,
    // and set the folder there.
    if (found_in.empty())
      return;
    const std::string secure = property("SecureCustomProperties");
    const auto secured = checks::split(secure, ';');
    const std::string shown = joined(secured, ", ");
    const auto listed = [&](const std::string &name) {
      return std::find(secured.begin(), secured.end(), name) != secured.end();
    };
    expect(!listed(found_in), found_in + " is in SecureCustomProperties [" + shown + "]: a value given on the "
                              "command line reaches the elevated server where the registry holds none");
    expect(!detected.empty() && listed(detected), "the upgrade's property [" + detected + "], which the upgrade's "
                                                  "folder is kept on, is not in SecureCustomProperties [" + shown +
                                                  "]");
  }

  // The folders under a user's profile, and the components in them.
  void profile_components() {
    static const std::set<std::string> profile_folders = {
        "AppDataFolder",  "DesktopFolder",  "FavoritesFolder", "LocalAppDataFolder", "MyPicturesFolder",
        "NetHoodFolder",  "PersonalFolder", "PrintHoodFolder", "ProgramMenuFolder",  "RecentFolder",
        "SendToFolder",   "StartMenuFolder", "StartupFolder",  "TemplateFolder"};
    std::set<std::string> profile_directories;
    for (const auto &row : directories.rows) {
      // A root's parent is empty, or the root itself; a loop of parents
      // ends where it comes back.
      std::string parent = row[0];
      std::set<std::string> seen;
      while (!parent.empty() && !profile_folders.count(parent) && seen.insert(parent).second) {
        const std::string up = field(directories, parent, "Directory_Parent");
        parent = up == parent ? "" : up;
      }
      if (profile_folders.count(parent) && !profile_folders.count(row[0]))
        profile_directories.insert(row[0]);
    }
    for (const auto &row : directories.rows) {
      const std::string &directory = row[0];
      if (!profile_directories.count(directory))
        continue;
      bool removed = false;
      for (const auto &removal : remove_files.rows)
        removed = removed || (remove_files.get(removal, "DirProperty") == directory &&
                              remove_files.get(removal, "FileName").empty() &&
                              (bits(remove_files.get(removal, "InstallMode")) & 2));
      expect(removed, "the folder " + directory +
                          ", under the user's profile, is not removed on uninstall: no RemoveFile row for it (ICE64)");
    }
    for (const auto &row : components.rows) {
      const std::string &component = row[0];
      const std::string guid = components.get(row, "ComponentId");
      expect(upper_guid.matches(guid),
             "the component " + component + "'s GUID " + guid + " is not in upper case (ICE03)");
      if (!profile_directories.count(components.get(row, "Directory_")))
        continue;
      const std::string key_path = components.get(row, "KeyPath");
      const std::string root = (bits(components.get(row, "Attributes")) & 4) ? field(registry, key_path, "Root") : "";
      expect(root == "1", "the component " + component + ", under the user's profile, has [" + key_path +
                              "] as its key path, not a value under HKEY_CURRENT_USER (ICE38)");
    }
  }

  Scope scope;
  const Table &actions, &execute, &ui, &upgrades, &properties, &components, &registry, &remove_files, &directories,
      &searches, &locators;
  std::string install_initialize, upgrade_code;
  std::vector<std::string> failures;
};

}  // namespace

std::vector<std::string> tables_failures(const Tables &tables, Scope scope) {
  std::vector<std::string> failures;
  for (const auto &name : CheckedTables) {
    const auto faults = table_of(tables, name, "the package").faults;
    failures.insert(failures.end(), faults.begin(), faults.end());
  }
  for (auto &failure : Check(tables, scope).run())
    failures.push_back(std::move(failure));
  return failures;
}

}  // namespace msi
