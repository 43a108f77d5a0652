// Makes, in three folders under OUT, packages for the kit's msi-tables
// group to compare with its own, from copies of the kit's packages in KIT:
//   as-wix-writes/                       each made into what WiX writes of
//     the same source: each action that runs vdtunreg.exe runs it through
//     the quiet exec (a DLL action of the same bits on WiX's utility
//     binary), its command line set by an action of type 51 just before
//     it, on the same condition; the product's language in the Upgrade
//     rows;
//   remove-existing-after-finalize/      the package around vdtunreg.exe, so
//     made, with RemoveExistingProducts after InstallFinalize;
//   folder-not-set-in-the-ui-sequence/   and with no SetInstallFolder in its
//     InstallUISequence.
// The first must pass the group, the others fail it (msi_tables_kit.cmake
// runs it under Wine).  WiX itself runs on Windows only: there CI gives the
// group the real WiX-built packages.
//   msi_as_wix_writes <msiinfo> <msibuild> <KIT> <OUT>
#include "checks.h"
#include "msi_packages.h"
#include "msi_table.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// VALUE as an SQL string of msibuild's, which has no escape for a quote:
// a value with one stops the run, as it would end the string early.
std::string quoted(const std::string &value) {
  if (value.find('\'') != std::string::npos)
    throw std::runtime_error("a value with a quote, which msibuild's queries cannot hold: " + value);
  return "'" + value + "'";
}

void update(const std::string &msibuild, const fs::path &package, const std::vector<std::string> &queries) {
  std::vector<std::string> argv = {msibuild, package.string()};
  for (const auto &query : queries)
    argv.insert(argv.end(), {"-q", query});
  const auto changed = checks::run(argv);
  if (changed.status != 0)
    throw std::runtime_error("msibuild cannot change " + package.string() + ": " + changed.text);
}

long integer(const std::string &text, const std::string &what) {
  std::size_t used = 0;
  try {
    const long value = std::stol(text, &used);
    if (used == text.size())
      return value;
  } catch (const std::logic_error &) {
  }
  throw std::runtime_error(what + " is [" + text + "], not an integer");
}

fs::path fresh(const fs::path &folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <msiinfo> <msibuild> <kit folder> <out folder>\n", argv[0]);
    return 2;
  }
  const std::string msiinfo = argv[1], msibuild = argv[2];
  const fs::path kit = argv[3], out = argv[4];
  try {
    const fs::path alike = fresh(out / "as-wix-writes");
    for (const auto &package : kit::MsiPackages) {
      const std::string file = "msi-" + std::string(package.name) + ".msi";
      const fs::path copy = alike / file;
      fs::copy_file(kit / file, copy);
      const auto tables = msi::read_tables(msiinfo, copy, {"CustomAction", "InstallExecuteSequence"});
      const msi::Table actions = tables.at("CustomAction");
      const msi::Table execute = tables.at("InstallExecuteSequence");
      std::vector<std::string> queries = {"UPDATE `Upgrade` SET `Language` = '1033'"};
      for (const std::string action : {"RemoveUserVdtRegistration", "RemoveVdtRegistration"}) {
        const msi::Row *row = actions.find(action);
        if (!row)
          continue;
        const msi::Row *step = execute.find(action);
        if (!step)
          throw std::runtime_error(copy.string() + " has the action " + action + " in no InstallExecuteSequence");
        const long type = integer(actions.get(*row, "Type"), copy.string() + ": " + action + "'s type");
        const long before = integer(execute.get(*step, "Sequence"), copy.string() + ": " + action + "'s sequence") - 1;
        queries.push_back("UPDATE `CustomAction` SET `Type` = " + std::to_string((type & ~0x3FL) | 1) +
                          ", `Source` = 'Wix4UtilCA_X86', `Target` = 'WixQuietExec' WHERE `Action` = " +
                          quoted(action));
        queries.push_back("INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES (" +
                          quoted("Set" + action) + ", 51, " + quoted(action) +
                          ", '\"[INSTALLDIR]vdtunreg.exe\"')");
        queries.push_back("INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES (" +
                          quoted("Set" + action) + ", " + quoted(execute.get(*step, "Condition")) + ", " +
                          std::to_string(before) + ")");
      }
      update(msibuild, copy, queries);
    }
    const std::string vdtunreg = "msi-" + std::string(kit::MsiVdtunreg) + ".msi";
    const fs::path differs = fresh(out / "remove-existing-after-finalize") / vdtunreg;
    fs::copy_file(alike / vdtunreg, differs);
    update(msibuild, differs,
           {"UPDATE `InstallExecuteSequence` SET `Sequence` = 6601 WHERE `Action` = 'RemoveExistingProducts'"});
    const fs::path no_ui_step = fresh(out / "folder-not-set-in-the-ui-sequence") / vdtunreg;
    fs::copy_file(alike / vdtunreg, no_ui_step);
    update(msibuild, no_ui_step, {"DELETE FROM `InstallUISequence` WHERE `Action` = 'SetInstallFolder'"});
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
