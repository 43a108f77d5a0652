// The checks of msi_checks.h over the kit's Windows Installer packages, as
// the windows build made them, which must pass; and over wrong packages,
// each with one fault put in, which each must fail, naming the fault: a
// package built with wixl, as the kit's are, from a copy of an example's
// WiX 3 source or of the include with one change, for the tables; a copy
// of a kit package changed by msibuild, or of the standard validation
// rows changed, for the _Validation table.  And the package code, which
// the build makes of everything a package is built from, and the reader of
// what msiinfo exports.
#include "checks.h"
#include "msi_checks.h"
#include "msi_packages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kit {
// A package, as a failure names it.
void PrintTo(const MsiPackage &package, std::ostream *out) { *out << package.name; }
}  // namespace kit

namespace {

namespace fs = std::filesystem;
using msi::Scope;

std::string msiinfo() { return checks::setting("VDTUNREG_MSIINFO"); }
fs::path kit_package(const std::string &name) {
  return fs::path(checks::setting("VDTUNREG_KIT_PACKAGES")) / ("msi-" + name + ".msi");
}

// NAME as a test's name: letters, digits and "_".
std::string test_name(std::string name) {
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

// TEXT with each FROM replaced by TO; empty where it has no FROM.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  auto at = text.find(from);
  if (at == std::string::npos)
    return {};
  for (; at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Each failure, as a failure of the test at the package it was found in.
void report(const fs::path &package, const std::vector<std::string> &failures) {
  for (const auto &failure : failures)
    ADD_FAILURE() << package.string() << ": " << failure;
}

// That FAILURES, a check's of the wrong package PACKAGE, hold one that
// says SAID.
void expect_failed(const fs::path &package, const std::vector<std::string> &failures, const std::string &said) {
  for (const auto &failure : failures)
    if (failure.find(said) != std::string::npos)
      return;
  ADD_FAILURE() << package.string() << ": the check "
                << (failures.empty() ? "passed it, which must fail it saying [" + said + "]"
                                     : "failed it without saying [" + said + "]:" + checks::listed(failures));
}

// PACKAGE built with wixl from SOURCE and the includes in INCLUDES by the
// kit's build script, with PAYLOAD as its vdtunreg.exe and SCRIPTS the
// folder of the script; stops the test where it does not build.
void build_package(const fs::path &source, const fs::path &includes, const fs::path &payload,
                   const fs::path &package, const std::string &name, const fs::path &scripts) {
  const auto built = checks::run({checks::setting("VDTUNREG_CMAKE"), "-DWIXL=" + checks::setting("VDTUNREG_WIXL"),
                                  "-DMSIBUILD=" + checks::setting("VDTUNREG_MSIBUILD"), "-DMSIINFO=" + msiinfo(),
                                  "-DFAKETIME=" + checks::setting("VDTUNREG_FAKETIME"), "-DEPOCH=0",
                                  "-DWXS=" + source.string(), "-DPAYLOAD=" + payload.string(),
                                  "-DOUTPUT=" + package.string(), "-DNAME=" + name, "-DVERSION=1.0.0",
                                  "-DINCLUDE_DIR=" + includes.string(), "-P", (scripts / "build_msi.cmake").string()});
  if (built.status != 0)
    throw std::runtime_error(package.string() + " did not build:\n" + built.text);
}

// A copy of the payload, in FOLDER, for a build to put its source beside.
fs::path payload_in(const fs::path &folder) {
  fs::create_directories(folder / "payload");
  const fs::path payload = folder / "payload" / "vdtunreg.exe";
  fs::copy_file(checks::setting("VDTUNREG_PAYLOAD"), payload, fs::copy_options::overwrite_existing);
  return payload;
}

msi::Table standard_rows(const std::string &text) {
  return msi::parse_idt(text, checks::setting("VDTUNREG_STANDARD_VALIDATION"));
}

// The kit's packages.

class MsiTables : public testing::TestWithParam<kit::MsiPackage> {};
class MsiValidation : public testing::TestWithParam<kit::MsiPackage> {};

Scope scope_of(const kit::MsiPackage &package) {
  return std::string(package.example) == "vardelmont-peruser" ? Scope::PerUser : Scope::PerMachine;
}

std::string package_name(const testing::TestParamInfo<kit::MsiPackage> &info) { return test_name(info.param.name); }

TEST_P(MsiTables, Kit) {
  const fs::path package = kit_package(GetParam().name);
  report(package, msi::tables_failures(msi::read_tables(msiinfo(), package, msi::CheckedTables), scope_of(GetParam())));
}

TEST_P(MsiValidation, Kit) {
  const fs::path package = kit_package(GetParam().name);
  const auto standard = standard_rows(checks::read_file(checks::setting("VDTUNREG_STANDARD_VALIDATION")));
  report(package, msi::validation_failures(msi::read_tables(msiinfo(), package), standard));
}

INSTANTIATE_TEST_SUITE_P(, MsiTables, testing::ValuesIn(kit::MsiPackages), package_name);
INSTANTIATE_TEST_SUITE_P(, MsiValidation, testing::ValuesIn(kit::MsiPackages), package_name);

// Packages with a fault in their tables: an example's source or the
// include it includes, with one change, built with wixl as the kit's are.

struct TableMutant {
  const char *name;
  bool in_include;      // the change is in include/vdtunreg-wix3.wxi, or in the example's source
  const char *example;  // examples/wix/<example>-wix3.wxs
  const char *from;
  const char *to;
  const char *said;  // what the failure says
};

#define CONDITION "VDT_INSTALLED_FOLDER AND (Installed OR (WIX_UPGRADE_DETECTED AND NOT $(var.VdtunregDirectory)))"
#define KEEPS_FOLDER "VDT_INSTALLED_FOLDER AND (Installed OR (WIX_UPGRADE_DETECTED AND NOT INSTALLDIR))"
#define MACHINE_SEARCH "Root=\"HKLM\" Key=\"Software\\Vardelmont\\Installer\""
#define USER_SEARCH "Root=\"HKCU\" Key=\"Software\\Vardelmont\\Installer\" Name=\"InstallFolder\""
const bool Example = false, Include = true;
const TableMutant table_mutants[] = {
    {"remove_existing_after_finalize", Example, "vardelmont", "<RemoveExistingProducts Sequence=\"1501\"/>",
     "<RemoveExistingProducts Sequence=\"6601\"/>",
     "RemoveExistingProducts is at 6601, not right after InstallInitialize"},
    {"remove_existing_before_initialize", Example, "vardelmont", "<RemoveExistingProducts Sequence=\"1501\"/>",
     "<RemoveExistingProducts Sequence=\"1401\"/>",
     "RemoveExistingProducts is at 1401, not right after InstallInitialize (1500)"},
    {"per_user_remove_existing_before_initialize", Example, "vardelmont-peruser",
     "<RemoveExistingProducts Sequence=\"1501\"/>", "<RemoveExistingProducts Sequence=\"1401\"/>",
     "RemoveExistingProducts is at 1401, not right after InstallInitialize (1500)"},
    {"machine_action_checked", Include, "vardelmont", "Impersonate=\"no\" Return=\"ignore\"",
     "Impersonate=\"no\" Return=\"check\"", "RemoveVdtRegistration's type 3090 lacks the bit 0x40"},
    {"per_user_action_checked", Include, "vardelmont-peruser", "TerminalServerAware=\"yes\" Return=\"ignore\"",
     "TerminalServerAware=\"yes\" Return=\"check\"", "RemoveUserVdtRegistration's type 17426 lacks the bit 0x40"},
    {"per_user_no_folder_search", Include, "vardelmont-peruser",
     "<RegistrySearch Id=\"InstallFolder\" " USER_SEARCH " Type=\"raw\"/>", "",
     "INSTALLDIR is read back from [] (root, key, name, type"},
    {"per_user_folder_searched_in_the_machines_half", Include, "vardelmont-peruser",
     "<RegistrySearch Id=\"InstallFolder\" Root=\"HKCU\"", "<RegistrySearch Id=\"InstallFolder\" Root=\"HKLM\"",
     "INSTALLDIR is read back from [2 Software\\Vardelmont\\Installer InstallFolder 2]"},
    {"folder_searched_into_installdir", Include, "vardelmont-peruser", "<Property Id=\"VDT_INSTALLED_FOLDER\">",
     "<Property Id=\"INSTALLDIR\">", "AppSearch sets INSTALLDIR itself"},
    {"folder_set_at_every_install", Include, "vardelmont", ">" CONDITION "</Custom>", ">VDT_INSTALLED_FOLDER</Custom>",
     "SetInstallFolder's condition in the InstallUISequence is [VDT_INSTALLED_FOLDER], not [" KEEPS_FOLDER "]"},
    {"upgrade_moves_the_folder", Include, "vardelmont", ">" CONDITION "</Custom>",
     ">Installed AND VDT_INSTALLED_FOLDER</Custom>",
     "SetInstallFolder's condition in the InstallUISequence is [Installed AND VDT_INSTALLED_FOLDER], not [" KEEPS_FOLDER
     "]"},
    {"per_user_upgrade_moves_the_folder", Include, "vardelmont-peruser", ">" CONDITION "</Custom>",
     ">Installed AND VDT_INSTALLED_FOLDER</Custom>",
     "SetInstallFolder's condition in the InstallExecuteSequence is [Installed AND VDT_INSTALLED_FOLDER], not "
     "[" KEEPS_FOLDER "]"},
    {"upgrade_overrides_a_folder_given", Include, "vardelmont", ">" CONDITION "</Custom>",
     ">VDT_INSTALLED_FOLDER AND (Installed OR WIX_UPGRADE_DETECTED)</Custom>",
     "SetInstallFolder's condition in the InstallUISequence is [VDT_INSTALLED_FOLDER AND (Installed OR "
     "WIX_UPGRADE_DETECTED)], not [" KEEPS_FOLDER "]"},
    {"folder_set_in_the_execute_sequence_only", Include, "vardelmont",
     "<InstallUISequence>\n    <Custom Action=\"SetInstallFolder\" Sequence=\"51\">" CONDITION
     "</Custom>\n  </InstallUISequence>",
     "", "SetInstallFolder, which sets INSTALLDIR from VDT_INSTALLED_FOLDER, is at [] in the InstallUISequence"},
    {"per_user_folder_set_after_cost_finalize", Include, "vardelmont-peruser",
     "<Custom Action=\"SetInstallFolder\" Sequence=\"51\">", "<Custom Action=\"SetInstallFolder\" Sequence=\"1001\">",
     "SetInstallFolder, which sets INSTALLDIR from VDT_INSTALLED_FOLDER, is at [1001] in the InstallUISequence, not "
     "between AppSearch [50] and CostFinalize [1000]"},
    {"machine_folder_search_secure", Include, "vardelmont", "<Property Id=\"VDT_INSTALLED_FOLDER\">",
     "<Property Id=\"VDT_INSTALLED_FOLDER\" Secure=\"yes\">",
     "VDT_INSTALLED_FOLDER is in SecureCustomProperties [WIX_DOWNGRADE_DETECTED, WIX_UPGRADE_DETECTED, "
     "VDT_INSTALLED_FOLDER]"},
    {"machine_folder_in_the_users_half", Include, "vardelmont", MACHINE_SEARCH,
     "Root=\"HKCU\" Key=\"Software\\Vardelmont\\Installer\"",
     "the install folder's search is in root [1], not 2 (HKEY_LOCAL_MACHINE)"},
    {"per_user_folder_in_the_machines_half", Include, "vardelmont-peruser", USER_SEARCH,
     "Root=\"HKLM\" Key=\"Software\\Vardelmont\\Installer\" Name=\"InstallFolder\"",
     "the install folder's search is in root [2], not 1 (HKEY_CURRENT_USER)"},
    {"folder_searched_in_the_64_bit_view", Include, "vardelmont", "Name=\"InstallFolder\" Type=\"raw\"/>",
     "Name=\"InstallFolder\" Type=\"raw\" Win64=\"yes\"/>",
     "the install folder's search is in the 64-bit view [1] where the component that writes it is [0]"},
    {"folder_written_in_the_64_bit_view", Include, "vardelmont", "<Component Id=\"VdtunregExe\" ",
     "<Component Id=\"VdtunregExe\" Win64=\"yes\" ",
     "the install folder's search is in the 64-bit view [0] where the component that writes it is [1]"},
    {"upgrade_code_in_lower_case", Example, "vardelmont", "UpgradeCode=\"6B0E3A52-1C55-4F0B-9D3E-7A4A9F2D1C80\"",
     "UpgradeCode=\"6b0e3a52-1c55-4f0b-9d3e-7a4a9f2d1c80\"",
     "the UpgradeCode is [{6b0e3a52-1c55-4f0b-9d3e-7a4a9f2d1c80}], not a GUID in upper case"},
    {"impersonated_action_not_terminal_server_aware", Include, "vardelmont",
     "Impersonate=\"yes\" TerminalServerAware=\"yes\"", "Impersonate=\"yes\"",
     "RemoveUserVdtRegistration's type 1106 lacks the Terminal Server aware bit"},
    {"per_user_file_key_path", Include, "vardelmont-peruser", "Value=\"[$(var.VdtunregDirectory)]\" KeyPath=\"yes\"",
     "Value=\"[$(var.VdtunregDirectory)]\" KeyPath=\"no\"",
     "the component VdtunregExe, under the user's profile, has [vdtunreg.exe] as its key path"},
    {"per_user_install_folder_left", Include, "vardelmont-peruser",
     "<RemoveFolder Id=\"RemoveVdtunregFolder\" On=\"uninstall\"/>", "",
     "the folder INSTALLDIR, under the user's profile, is not removed on uninstall"},
    {"per_user_folder_left", Example, "vardelmont-peruser",
     "<RemoveFolder Id=\"RemoveUserPrograms\" On=\"uninstall\"/>", "",
     "the folder UserPrograms, under the user's profile, is not removed on uninstall"},
};

void PrintTo(const TableMutant &mutant, std::ostream *out) { *out << mutant.name; }

class MsiTablesMutant : public testing::TestWithParam<TableMutant> {};

TEST_P(MsiTablesMutant, Fails) {
  const TableMutant &mutant = GetParam();
  const fs::path folder = checks::fresh_folder(std::string("msi-tables-mutants/") + mutant.name);
  const fs::path includes = folder / "include";
  const fs::path source = folder / (std::string(mutant.example) + "-wix3.wxs");
  fs::copy(checks::setting("VDTUNREG_INCLUDES"), includes, fs::copy_options::recursive);
  fs::copy_file(fs::path(checks::setting("VDTUNREG_EXAMPLES")) / source.filename(), source);
  const fs::path changed = mutant.in_include ? includes / "vdtunreg-wix3.wxi" : source;
  const std::string text = replaced(checks::read_file(changed), mutant.from, mutant.to);
  ASSERT_FALSE(text.empty()) << changed.string() << " has no [" << mutant.from << "] to change";
  checks::write_file(changed, text);
  const fs::path package = folder / (std::string(mutant.name) + ".msi");
  build_package(source, includes, payload_in(folder), package, mutant.name,
                fs::path(checks::setting("VDTUNREG_BUILD_MSI")).parent_path());
  const Scope scope = std::string(mutant.example) == "vardelmont-peruser" ? Scope::PerUser : Scope::PerMachine;
  expect_failed(package, msi::tables_failures(msi::read_tables(msiinfo(), package, msi::CheckedTables), scope),
                mutant.said);
}

INSTANTIATE_TEST_SUITE_P(, MsiTablesMutant, testing::ValuesIn(table_mutants),
                         [](const testing::TestParamInfo<TableMutant> &info) { return std::string(info.param.name); });

// Packages with a fault in their _Validation table or in a name it checks:
// a copy of the kit's package changed by a query of msibuild's; or the
// standard rows with one row changed.

struct ValidationMutant {
  const char *name;
  const char *query;  // put in a copy of the package, or none
  const char *from;   // the start of a standard row, and what it becomes
  const char *to;
  const char *said;
};

ValidationMutant in_package(const char *name, const char *query, const char *said) {
  return {name, query, nullptr, nullptr, said};
}
ValidationMutant in_standard(const char *name, const char *from, const char *to, const char *said) {
  return {name, nullptr, from, to, said};
}

const ValidationMutant validation_mutants[] = {
    in_package("no_table", "DROP TABLE `_Validation`", "has no _Validation table"),
    in_package("row_missing", "DELETE FROM `_Validation` WHERE `Table` = 'File' AND `Column` = 'FileName'",
               "File.FileName has no _Validation row"),
    in_package("row_for_no_column",
               "INSERT INTO `_Validation` (`Table`, `Column`, `Nullable`, `Category`) VALUES ('File', 'DiskId', 'N', "
               "'Text')",
               "_Validation has a row for File.DiskId, which the package does not have"),
    in_package("nullable_not_the_columns",
               "UPDATE `_Validation` SET `Nullable` = 'Y' WHERE `Table` = 'Component' AND `Column` = 'Directory_'",
               "Component.Directory_ is declared s72, nullable N, and its _Validation row says Nullable Y"),
    in_package("integer_with_a_category",
               "UPDATE `_Validation` SET `Category` = 'Text' WHERE `Table` = 'File' AND `Column` = 'FileSize'",
               "File.FileSize is an integer (i4), and its _Validation row gives it the category Text"),
    in_package("string_as_binary",
               "UPDATE `_Validation` SET `Category` = 'Binary' WHERE `Table` = 'Property' AND `Column` = 'Value'",
               "Property.Value is a string (l0), and its _Validation row gives it the category [Binary]"),
    in_package("stream_as_text",
               "UPDATE `_Validation` SET `Category` = 'Text' WHERE `Table` = 'Icon' AND `Column` = 'Data'",
               "Icon.Data is a stream (v0), and its _Validation row gives it the category [Text], not Binary"),
    in_package("row_the_standard_describes",
               "INSERT INTO `_Validation` (`Table`, `Column`, `Nullable`, `Category`) VALUES ('Binary', 'Name', 'N', "
               "'Identifier')",
               "_Validation has a row for Binary.Name, which the standard validation data describes"),
    in_package("key_into_a_table_not_there",
               "UPDATE `_Validation` SET `KeyTable` = 'ODBCDataSource' WHERE `Table` = 'Component' AND `Column` = "
               "'KeyPath'",
               "Component.KeyPath's _Validation row points into the table ODBCDataSource"),
    in_package("folder_without_short_name",
               "UPDATE `Directory` SET `DefaultDir` = 'Vardelmont' WHERE `Directory` = 'INSTALLDIR'",
               "Directory INSTALLDIR's DefaultDir [Vardelmont] has no short name before its long one"),
    in_package("file_without_short_name",
               "UPDATE `File` SET `FileName` = 'vdtunreg-1.exe' WHERE `File` = 'vdtunreg.exe'",
               "File vdtunreg.exe's FileName [vdtunreg-1.exe] has no short name before its long one"),
    in_package("key_column_without_table",
               "UPDATE `_Validation` SET `KeyColumn` = 1 WHERE `Table` = 'File' AND `Column` = 'FileSize'",
               "File.FileSize's _Validation row has a KeyTable [] without a KeyColumn [1], or one without the other"),
    in_package("value_above_max",
               "UPDATE `_Validation` SET `MaxValue` = 100 WHERE `Table` = 'File' AND `Column` = 'Attributes'",
               "File.Attributes of row vdtunreg.exe is 512, above its MaxValue 100"),
    in_package("value_below_min", "UPDATE `CustomAction` SET `Type` = 0 WHERE `Action` = 'SetInstallFolder'",
               "CustomAction.Type of row SetInstallFolder is 0, below its MinValue 1"),
    in_package("key_into_the_wrong_table",
               "UPDATE `_Validation` SET `KeyTable` = 'Feature' WHERE `Table` = 'Component' AND `Column` = "
               "'Directory_'",
               "Component.Directory_ of row VdtunregExe is INSTALLDIR, which column 1 of Feature does not hold"),
    in_package("key_into_the_wrong_column",
               "UPDATE `_Validation` SET `KeyColumn` = 2 WHERE `Table` = 'FeatureComponents' AND `Column` = "
               "'Component_'",
               "FeatureComponents.Component_ of row Vardelmont/VdtunregExe is VdtunregExe, which column 2 of "
               "Component does not hold"),
    in_package("key_in_neither_table",
               "UPDATE `_Validation` SET `KeyTable` = 'Signature;Registry' WHERE `Table` = 'AppSearch' AND `Column` "
               "= 'Signature_'",
               "AppSearch.Signature_ of row VDT_INSTALLED_FOLDER/InstallFolder is InstallFolder, which column 1 of "
               "Signature or Registry does not hold"),
    in_package("version_neither_version_nor_file",
               "UPDATE `File` SET `Version` = 'vdtunreg' WHERE `File` = 'vdtunreg.exe'",
               "File.Version of row vdtunreg.exe is vdtunreg, which column 1 of File does not hold"),
    in_package("set_without_a_used_value",
               "UPDATE `_Validation` SET `Set` = '1;2;4' WHERE `Table` = 'Feature' AND `Column` = 'Attributes'",
               "Feature.Attributes of row Vardelmont is 0, not one of its Set 1;2;4"),
    in_package("null_where_not_nullable",
               "UPDATE `_Validation` SET `Nullable` = 'N' WHERE `Table` = 'File' AND `Column` = 'Version'",
               "File.Version of row vdtunreg.exe is null, and its _Validation row says Nullable N"),
    in_package("not_an_identifier",
               "INSERT INTO `Property` (`Property`, `Value`) VALUES ('Product-Name', 'Vardelmont')",
               "Property.Property of row Product-Name is Product-Name, not an Identifier"),
    in_package("guid_in_lower_case",
               "UPDATE `Component` SET `ComponentId` = '{3f6d2b8e-5a71-4c0e-8e29-1d4b7c9a6f13}' WHERE `Component` = "
               "'VdtunregExe'",
               "Component.ComponentId of row VdtunregExe is {3f6d2b8e-5a71-4c0e-8e29-1d4b7c9a6f13}, not a Guid in "
               "upper case"),
    // No fault that Windows reports, but a row that the check cannot
    // read: it says so, and does not pass the package unread.
    in_package("value_with_a_tab", "INSERT INTO `Property` (`Property`, `Value`) VALUES ('Tabbed', 'a\tb')",
               "Property's row [Tabbed\\ta\\tb] has 3 fields, and the table 2 columns"),
    in_standard("standard_formatted_as_identifier", "CustomAction\tTarget\tY\t\t\t\t\tFormatted\t",
                "CustomAction\tTarget\tY\t\t\t\t\tIdentifier\t",
                "CustomAction.Target of row SetInstallFolder is [VDT_INSTALLED_FOLDER], not an Identifier"),
    in_standard("standard_nullable_not_the_columns", "CustomAction\tSource\tY\t", "CustomAction\tSource\tN\t",
                "CustomAction.Source is declared S72, nullable Y, and its row in the standard validation data says "
                "Nullable N"),
    in_standard("standard_row_missing", "Binary\tData\t", "Nothing\tData\t",
                "Binary.Data has no _Validation row, of the package's or the standard's"),
};

void PrintTo(const ValidationMutant &mutant, std::ostream *out) { *out << mutant.name; }

class MsiValidationMutant : public testing::TestWithParam<ValidationMutant> {};

TEST_P(MsiValidationMutant, Fails) {
  const ValidationMutant &mutant = GetParam();
  fs::path package = kit_package(kit::MsiVdtunreg);
  std::string standard = checks::read_file(checks::setting("VDTUNREG_STANDARD_VALIDATION"));
  if (mutant.query) {
    const fs::path copy = checks::fresh_folder(std::string("msi-validation-mutants/") + mutant.name) /
                          (std::string(mutant.name) + ".msi");
    fs::copy_file(package, copy);
    package = copy;
    const auto changed = checks::run({checks::setting("VDTUNREG_MSIBUILD"), package.string(), "-q", mutant.query});
    ASSERT_EQ(changed.status, 0) << package.string() << ": msibuild could not put the fault in:\n" << changed.text;
  } else {
    standard = replaced(standard, std::string("\n") + mutant.from, std::string("\n") + mutant.to);
    ASSERT_FALSE(standard.empty()) << "the standard validation rows have no row that starts [" << mutant.from
                                   << "] to put the fault in";
  }
  expect_failed(package, msi::validation_failures(msi::read_tables(msiinfo(), package), standard_rows(standard)),
                mutant.said);
}

INSTANTIATE_TEST_SUITE_P(, MsiValidationMutant, testing::ValuesIn(validation_mutants),
                         [](const testing::TestParamInfo<ValidationMutant> &info) {
                           return std::string(info.param.name);
                         });

// A kit package whose bytes differ has a package code of its own, as
// Windows Installer requires: the same source and payload built with the
// build's own table edits changed (here one _Validation row's description)
// must not keep the code.  Windows would otherwise take the two for the
// same package and may use the one it cached.
TEST(MsiPackageCode, OwnCodeForOtherTableEdits) {
  const fs::path folder = checks::fresh_folder("msi-package-code");
  const fs::path build_msi = checks::setting("VDTUNREG_BUILD_MSI");
  const fs::path includes = checks::setting("VDTUNREG_INCLUDES");
  // A copy of the build's scripts and the recipe's, with one _Validation
  // row reworded: the build script reads ../names.cmake.
  const fs::path changed = folder / "changed";
  fs::create_directories(changed / "packages");
  fs::copy_file(build_msi.parent_path().parent_path() / "names.cmake", changed / "names.cmake");
  fs::copy_file(build_msi, changed / "packages" / "build_msi.cmake");
  fs::copy(includes, changed / "include", fs::copy_options::recursive);
  const fs::path validation = changed / "include" / "build-wixl-validation.idt";
  const std::string rows = replaced(checks::read_file(validation), "Skips the action when it is false.",
                                    "Skips the action where it is false.");
  ASSERT_FALSE(rows.empty()) << validation.string() << " has no row to reword";
  checks::write_file(validation, rows);

  const fs::path wxs = fs::path(checks::setting("VDTUNREG_EXAMPLES")) / "vardelmont-wix3.wxs";
  const fs::path payload = payload_in(folder);
  const fs::path as_built = folder / "as-built.msi", reworded = folder / "reworded.msi";
  build_package(wxs, includes, payload, as_built, "vdtunreg", build_msi.parent_path());
  build_package(wxs, changed / "include", payload, reworded, "vdtunreg", changed / "packages");
  const std::string code = msi::package_code(msiinfo(), as_built);
  EXPECT_NE(code, msi::package_code(msiinfo(), reworded))
      << "a package built with another _Validation table has the same package code, " << code;
}

// What msiinfo exports of a value, read back as the package holds it: the
// characters that CMake's lists took apart, and a line feed and a carriage
// return alone, are the value's own; a tab, which msiinfo writes as it is,
// makes a row that does not fit the columns, said, never read split.
TEST(IdtReader, ReadsWhatMsiinfoWrites) {
  const fs::path package = checks::fresh_folder("idt-reader") / "values.msi";
  const std::string msibuild = checks::setting("VDTUNREG_MSIBUILD");
  const std::vector<std::pair<std::string, std::string>> values = {
      {"list", "a;b\\;c[d]e\\"}, {"lines", "one\ntwo\rthree"}, {"tab", "before\tafter"}};
  std::vector<std::string> argv = {msibuild, package.string(), "-q",
                                   "CREATE TABLE `Samples` (`Name` CHAR(32) NOT NULL, `Value` LONGCHAR PRIMARY KEY "
                                   "`Name`)"};
  for (const auto &[name, value] : values)
    argv.insert(argv.end(), {"-q", "INSERT INTO `Samples` (`Name`, `Value`) VALUES ('" + name + "', '" + value + "')"});
  const auto built = checks::run(argv);
  ASSERT_EQ(built.status, 0) << built.text;

  const msi::Table table = msi::export_table(msiinfo(), package, "Samples");
  EXPECT_EQ(table.columns, (std::vector<std::string>{"Name", "Value"}));
  EXPECT_EQ(table.keys, std::vector<std::string>{"Name"});
  for (const auto &[name, value] : values) {
    const msi::Row *row = table.find(name);
    if (name == "tab")
      EXPECT_EQ(row, nullptr) << "the row with a tab in its value was read";
    else if (!row)
      ADD_FAILURE() << "no row " << name;
    else
      EXPECT_EQ(table.get(*row, "Value"), value) << "row " << name;
  }
  ASSERT_EQ(table.faults.size(), 1u);
  EXPECT_NE(table.faults[0].find("Samples's row [tab\\tbefore\\tafter] has 3 fields, and the table 2 columns"),
            std::string::npos)
      << table.faults[0];
}

// ... and what Windows' MsiDatabaseExport writes in place of a tab, a line
// feed and a carriage return, in a file whose lines end in "\n" alone.
TEST(IdtReader, ReadsWindowsControlCharacters) {
  const msi::Table table =
      msi::parse_idt("Name\tValue\ns32\tL0\nSamples\tName\nx\ta\x10" "b\x19" "c\x11" "d\n", "x.idt");
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.get(table.rows[0], "Value"), "a\tb\nc\rd");
}

}  // namespace
