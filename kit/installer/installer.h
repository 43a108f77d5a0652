// What the cases of vdtunreg-installer-conformance share: the kit's files
// (kit_files.cpp), the uninstall entries (uninstall_entries.cpp), the three
// examples and how each is installed (examples.cpp), the steps of a case
// (installer.cpp: install, remove as Windows does, the keys and files
// left), the cases that every example goes through (shared_cases.cpp), and
// the clean-up after each (clean_up.cpp).  Each installer's own cases are
// in a file of their own beside this one (nsis.cpp, msi.cpp, inno.cpp), and
// so are the cases that two or more of them share beyond these: the
// post-checks (post_check.cpp), NSIS's and Inno Setup's own removal
// (removal_by_flags.cpp), and the comparison of the Windows Installer packages
// (msi_tables.cpp); what the cases ask of Windows Installer itself is in
// windows_installer.cpp.
#ifndef VDTUNREG_INSTALLER_H
#define VDTUNREG_INSTALLER_H

#include "conformance.h"
#include "kit_names.h"

#include <msi.h>

#include <set>
#include <string>
#include <vector>

namespace installer {

using conformance::Differences;
using conformance::Run;
using conformance::Test;
using conformance::registry::Half;

// The product as its installers name it, in Settings, Apps.
inline const std::wstring DisplayName = L"Vardelmont";
// Where the recorder in vdtunreg.exe's place writes what it saw, and where
// the NSIS test build's uninstaller writes what it saw of vdtunreg.exe.
inline const std::wstring RecordFile = kit_names::RecordFile;
inline const std::wstring NsisRecordFile = kit_names::RunFile;
// An install or a removal that takes longer has hung.
inline const DWORD InstallLimitMs = 120000;
// Windows runs it for an unquoted "C:\Program Files\..." command line.
inline const std::wstring PlantedProgram = L"C:\\Program.exe";

inline const std::vector<std::string> &Registration = removal::Registration;
inline const std::vector<std::string> &PrintVerb = removal::PrintVerb;

// What this Windows is, set once by main.
struct Machine {
  bool merges = false;      // HKEY_CLASSES_ROOT shows the user's half over the machine's
  bool on_wine = false;
  bool windows_64 = false;  // 64-bit Windows (x64 or Arm64), this 32-bit program under WoW64
  conformance::Trace *trace = nullptr;  // Wine's relay trace, where given
};
extern Machine machine;

// A product is installed for all users of the machine, or for the current
// user only: the half of the class root its registration goes to, and
// where the product and its uninstall entry go.  "for all users" or "for
// the current user".
const char *for_whom(Half scope);
std::wstring install_folder(Half scope);
std::wstring installed_exe(Half scope = Half::machine);

// The path of one of the kit's files, by the name the build gives it.
const std::wstring &kit_file(const std::wstring &name);
// The file names of the kit's Windows Installer packages.
std::vector<std::wstring> msi_packages();
// The kit's files: those beside this program, each replaced by a path of
// the same name given on the command line (a folder gives all of its).
// Stops the program where one is missing.
void find_kit(const std::vector<std::wstring> &paths);
// The paths of the kit's files, each once.
std::vector<std::wstring> kit_paths();

bool exists(const std::wstring &path);
std::wstring quoted(const std::wstring &path);
std::string read_text(const std::wstring &path);
// The lines of a Windows program's text, without their CR LF.
std::vector<std::string> lines_of(const std::string &text);
std::string shown_exit(const Run &run);
// A command line run to the end; its failure to start or to end is a
// difference at WHERE, the case's step, as for every helper below that
// takes one.  An msiexec line is run as msiexec() runs it.
Run run_line(const conformance::Place &where, const std::wstring &line, Differences &differences, const std::string &what, bool traced = false);

// An uninstall entry named as the product, in either registry view of the
// machine's, or the user's: its key's name, where it is, and its values,
// as name=data.
struct Entry {
  std::wstring key;
  Half scope;
  REGSAM view;
  std::map<std::string, std::string> values;
  std::string value(const std::string &name) const {
    const auto found = values.find(name);
    return found == values.end() ? "" : found->second;
  }
};
std::vector<Entry> uninstall_entries();
std::vector<Entry> uninstall_entries(Half scope);
// The command line that Windows runs to remove the product of an entry: a
// Windows Installer product by its product code, the entry's name; any
// other by its quiet command line, or else its usual one, as winget does.
std::wstring uninstall_line(const Entry &entry);
// The uninstall entry's own key removed, where nothing else removed it: in
// the view it was found in, all the way down.
bool remove_entry(const Entry &entry);

// How each example's uninstaller starts vdtunreg.exe, as far as the cases
// check it: hidden; hidden, where a 32-bit Wine prefix is marked as
// differing (vdtunreg.exe's own start shows no flags there); or not
// checked.
enum class Hidden { Seen, SeenExceptOn32BitWine, NotChecked };

// The three examples' installers.
enum class Kind { nsis, msi, inno };

// An example, and how it is installed.
struct Example {
  Kind kind = Kind::nsis;
  std::string group;                       // the group of its cases
  std::wstring file_prefix, file_suffix;   // a package is <prefix><variant><suffix>
  std::wstring before, after;              // its install command line, around the package's path
  bool writes_registration = false;        // or the product writes it, outside the package
  std::wstring uninstall_more;             // added to the entry's command line: Windows' own, or a switch against message boxes
  Hidden hidden = Hidden::NotChecked;      // whether the recorder's start is checked to be hidden
  std::string beside;                      // the uninstaller's files beside vdtunreg.exe while it runs
  size_t starts = 1;                       // how many times the removal for all users starts vdtunreg.exe
  std::wstring uninstaller, silent;        // the uninstaller in the folder, and its silent switch

  std::wstring package(const std::wstring &variant) const { return kit_file(file_prefix + variant + file_suffix); }
};
const std::vector<Example> &examples();
const Example &example(Kind kind);
// The example whose uninstaller an entry's command line starts.
const Example *example_of(const Entry &entry);

// What is installed: a package of the example, for a scope, with more on
// its command line, to the folder its scope has by default or to one of the
// user's choosing.
struct Product {
  std::wstring variant = kit_names::Vdtunreg;
  Half scope = Half::machine;
  std::wstring switches;
  std::wstring folder;  // "" for the scope's default
};
// A folder of the user's choosing, with a space in its path.
inline const std::wstring CustomFolder = L"C:\\custom place";
// Where a product is installed.
std::wstring folder_of(const Product &product);

// The uninstall entries of a product: a Windows Installer product's by its
// product code, read from its package; any other's, those of its scope.
std::vector<Entry> entries_of(const Example &e, const Product &product);
// Installs a product and checks that it is there: the exe in its scope's
// default folder, and one uninstall entry, of that scope, whose command
// lines quote the path.  Returns false, with the differences, when it is
// not.
bool install(const conformance::Place &where, const Example &e, const Product &product, Differences &differences, bool traced = false);
// Removes a product as winget does, from its entry; returns the
// uninstaller's run.
Run remove_product(const conformance::Place &where, const Example &e, Differences &differences, bool traced = false, const Product &product = {});
// The product is gone: its folder and its uninstall entry.  This and the
// checks of the keys below put each difference at WHERE, the case's check.
void expect_removed(const conformance::Place &where, const Example &e, const Run &removal, Differences &differences, const Product &product = {});
// The keys of the registration left in a half.
void expect_keys(const conformance::Place &where, const std::vector<std::string> &expected, Differences &differences, const std::string &when,
                 Half half = Half::machine);

// The keys left in both halves after one run of vdtunreg.exe, as the
// per-user state of that name says for the class root this Windows has.
void expect_keys_as_in(const conformance::Place &where, const std::string &per_user_case, Differences &differences, const std::string &when);
// Removes a product installed both for the current user and for all
// users: the per-user one first, then the other, with both halves checked
// after each.  Both halves hold the registration before.
void remove_both_installs(const conformance::Place &where, const Example &e, const Product &for_all_users, const Product &for_the_user,
                          Differences &differences);

// Installs OLDER to a folder of the user's choosing, its registration as
// the product or its installer leaves it, then upgrades it with the
// package of the variant NEWER (version 1.1.0) run with no folder given, as
// Settings, winget and a double-click run it: the files stay in that
// folder, the default one is not made, one product is left; and its
// removal takes the registration.
Differences upgrade_keeps_custom_folder(const Example &e, const Product &older, const std::wstring &newer);

// With a recorder in vdtunreg.exe's place of a product, and another
// planted at C:\Program.exe: started as the installed vdtunreg.exe, STARTS
// times, each by its quoted path, hidden where that is checked, and
// finished while the uninstaller's own files were still beside it.
Differences recorded_starts(const Example &e, const Product &recorder, size_t starts);

// Where the examples' post-checks log what a removal left, and the case
// that reads it (post_check.cpp).
std::wstring post_check_log();
Differences post_check_logged(const Example &e);
// After a removal: the post-check's log holds the removal's line (for the
// Windows Installer package, run here as a deployment script runs it, the
// account's too, and it exits with the removal's status), then each key as
// the registry has it.  The log is deleted before the removal.
void expect_post_check_logged(const conformance::Place &where, const Example &e, const Run &removal,
                              Differences &differences);

// NSIS's and Inno Setup's own removal of what they wrote, with no
// vdtunreg.exe run (removal_by_flags.cpp), for a group's list of cases.
std::vector<Test> own_removal_tests(Kind kind);

// The cases: the three examples' shared ones, and each one's own.
std::vector<Test> shared_tests(const Example &e);
std::vector<Test> nsis_tests();
std::vector<Test> msi_tests();
std::vector<Test> inno_tests();
// The Windows Installer packages given in place of the kit's, compared
// with the kit's own.
std::vector<Test> msi_table_tests();

// Windows Installer itself (windows_installer.cpp).
//
// The folder that each case's log goes to, made by the first msiexec run
// where it is not there.
void keep_logs_in(const std::wstring &folder);
// The log of a case, by its full name ("" for the clean-up at the end).
std::wstring log_of_case(const std::string &name);
// The last COUNT lines of a case's log, under a line that names it; "" when
// it has none.
std::string log_tail(const std::string &name, std::size_t count);
// Waits, within a bound and until Ctrl+C, while another installation holds
// Windows Installer (its service runs one), with a note when it did,
// naming what waited (BEFORE); false when it is still busy.
bool wait_until_installer_free(const std::string &before);
// Ends, each with a note, every process whose program lies in a folder
// that the cases install to, or is the one planted at C:\Program.exe:
// what Windows Installer's service runs from there outside a case's job
// once WHAT, its msiexec, was ended, or what a wrong installer left.
void end_what_runs_from_install_folders(const std::string &what);
// Runs msiexec with ARGUMENTS, as "msiexec.exe /norestart /L*v+ LOG ...",
// LOG the running case's own: once Windows Installer is free; again, within
// a bound, while it answers 1618 (another installation in progress); 3010
// (done, a restart needed) is 0, with a note.  A run that hangs, or that
// Ctrl+C stops, is ended with all it started; then every process whose
// program lies in an install folder, as the service's actions run outside
// the job, and the next waits until the service lets go.
Run msiexec(const conformance::Place &where, const std::wstring &arguments, Differences &differences, const std::string &what, bool traced = false);
// A Windows Installer package, open to read with Windows Installer's own
// database functions; no handle where it cannot be opened.
struct Database {
  MSIHANDLE handle = 0;
  UINT error = ERROR_SUCCESS;  // MsiOpenDatabaseW's, where it could not open it
  explicit Database(const std::wstring &path);
  ~Database();
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;
  // Every row of a query, each field as text ("?" where it cannot be
  // read); none where the table is not there.
  std::vector<std::vector<std::string>> rows(const std::string &query) const;
};
// The product code in a Windows Installer package's Property table.
std::wstring product_code(const std::wstring &package);
// The contexts that Windows Installer has a product registered in, for
// this machine and the current user.
std::vector<MSIINSTALLCONTEXT> contexts_of(const std::wstring &code);
const char *name_of(MSIINSTALLCONTEXT context);
// The products of the kit's packages that Windows Installer has
// registered, by each package's product code and by its UpgradeCode, in
// each context.
struct Registered {
  std::wstring code;
  MSIINSTALLCONTEXT context;
  std::wstring package;  // the file name of the package it was found by
};
std::vector<Registered> registered_products();

// The run as the machine records it (run_record.cpp).
//
// Where a run that was killed left its record: says so, names what is
// there, and removes it; what it could not remove, or "".
std::string remove_what_a_killed_run_left();
// The record of this run, made before its first change (stops the program
// where it cannot be), and removed once all it made is removed.
void record_the_run();
void end_the_record();

// The copies of themselves that the NSIS and Inno Setup uninstallers run
// from %TEMP%, and leave there for Windows to delete at the next restart:
// the folders' paths.
std::set<std::wstring> uninstaller_copies();
// Notes what %TEMP% holds of the NSIS and Inno Setup uninstallers' copies
// of themselves before the first case, which clean_up() leaves.
void note_what_temp_holds();
// What would keep this program from leaving the machine as it found it.
std::vector<std::string> already_there();
// Removes all that a case installed or made; returns what it could not.
std::string clean_up();

}  // namespace installer

#endif
