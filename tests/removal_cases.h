// What one run of vdtunreg must do to each state of the class root: the
// RegDeleteKeyA calls it makes, in order and with their results, and the keys
// that are left.  The stand-in tests and the tests of vdtunreg.exe under Wine
// go through the same table.
#ifndef VDTUNREG_TESTS_REMOVAL_CASES_H
#define VDTUNREG_TESTS_REMOVAL_CASES_H

#include "vdtunreg_main.h"

#include <gtest/gtest.h>
#include <registry_standin.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace removal {

using standin::Call;

// The registration, written out in full so that a slip in the program's own
// copy of a path shows.
inline const std::string Ext = ".vdt";
inline const std::string Class = "Vardelmont.Document";
inline const std::string Shell = "Vardelmont.Document\\shell";
inline const std::string Open = "Vardelmont.Document\\shell\\open";
inline const std::string Command = "Vardelmont.Document\\shell\\open\\command";

struct Case {
  std::string name;
  std::vector<std::string> keys;     // present before the run
  std::vector<std::string> refused;  // present, but the caller may not delete them
  std::vector<Call> calls;           // what the run asks of the registry, and its answers
  std::vector<std::string> left;     // present after the run
};

inline std::vector<std::string> full_registration_and(std::vector<std::string> more) {
  more.insert(more.begin(), {Ext, Class, Shell, Open, Command});
  return more;
}

inline const std::vector<Call> all_deleted = {
    {Ext, ERROR_SUCCESS},  {Command, ERROR_SUCCESS}, {Open, ERROR_SUCCESS},
    {Shell, ERROR_SUCCESS}, {Class, ERROR_SUCCESS},
};

// A key that holds a subkey of someone else's cannot be deleted, nor can
// one that the caller has no right to delete: Windows answers
// ERROR_ACCESS_DENIED to both, and every key above it must stay.
inline const std::vector<Case> cases = {
    {"nothing_registered", {}, {},
     {{Ext, ERROR_FILE_NOT_FOUND}, {Command, ERROR_FILE_NOT_FOUND}},
     {}},
    {"full_registration", full_registration_and({}), {}, all_deleted, {}},
    {"extension_only", {Ext}, {},
     {{Ext, ERROR_SUCCESS}, {Command, ERROR_FILE_NOT_FOUND}},
     {}},
    {"extension_absent", {Class, Shell, Open, Command}, {},
     {{Ext, ERROR_FILE_NOT_FOUND}, {Command, ERROR_SUCCESS}, {Open, ERROR_SUCCESS},
      {Shell, ERROR_SUCCESS}, {Class, ERROR_SUCCESS}},
     {}},
    {"extension_holds_shellnew", full_registration_and({Ext + "\\ShellNew"}), {},
     {{Ext, ERROR_ACCESS_DENIED}, {Command, ERROR_SUCCESS}, {Open, ERROR_SUCCESS},
      {Shell, ERROR_SUCCESS}, {Class, ERROR_SUCCESS}},
     {Ext, Ext + "\\ShellNew"}},
    {"command_absent", {Ext, Class, Shell, Open}, {},
     {{Ext, ERROR_SUCCESS}, {Command, ERROR_FILE_NOT_FOUND}},
     {Class, Shell, Open}},
    {"command_holds_subkey", full_registration_and({Command + "\\extra"}), {},
     {{Ext, ERROR_SUCCESS}, {Command, ERROR_ACCESS_DENIED}},
     {Class, Shell, Open, Command, Command + "\\extra"}},
    {"command_refused", full_registration_and({}), {Command},
     {{Ext, ERROR_SUCCESS}, {Command, ERROR_ACCESS_DENIED}},
     {Class, Shell, Open, Command}},
    {"shell_refused", full_registration_and({}), {Shell},
     {{Ext, ERROR_SUCCESS}, {Command, ERROR_SUCCESS}, {Open, ERROR_SUCCESS}, {Shell, ERROR_ACCESS_DENIED}},
     {Class, Shell}},
    {"class_refused", full_registration_and({}), {Class},
     {{Ext, ERROR_SUCCESS}, {Command, ERROR_SUCCESS}, {Open, ERROR_SUCCESS},
      {Shell, ERROR_SUCCESS}, {Class, ERROR_ACCESS_DENIED}},
     {Class}},
    {"extension_refused", full_registration_and({}), {Ext},
     {{Ext, ERROR_ACCESS_DENIED}, {Command, ERROR_SUCCESS}, {Open, ERROR_SUCCESS},
      {Shell, ERROR_SUCCESS}, {Class, ERROR_SUCCESS}},
     {Ext}},
    {"open_holds_ddeexec", full_registration_and({Open + "\\ddeexec"}), {},
     {{Ext, ERROR_SUCCESS}, {Command, ERROR_SUCCESS}, {Open, ERROR_ACCESS_DENIED}},
     {Class, Shell, Open, Open + "\\ddeexec"}},
    {"shell_holds_second_verb", full_registration_and({Shell + "\\print"}), {},
     {{Ext, ERROR_SUCCESS}, {Command, ERROR_SUCCESS}, {Open, ERROR_SUCCESS},
      {Shell, ERROR_ACCESS_DENIED}},
     {Class, Shell, Shell + "\\print"}},
    {"class_holds_defaulticon", full_registration_and({Class + "\\DefaultIcon"}), {},
     {{Ext, ERROR_SUCCESS}, {Command, ERROR_SUCCESS}, {Open, ERROR_SUCCESS},
      {Shell, ERROR_SUCCESS}, {Class, ERROR_ACCESS_DENIED}},
     {Class, Class + "\\DefaultIcon"}},
    {"other_letter_case",
     {".VDT", "VARDELMONT.DOCUMENT", "vardelmont.document\\SHELL", "Vardelmont.Document\\Shell\\Open",
      "VARDELMONT.DOCUMENT\\SHELL\\OPEN\\COMMAND"},
     {}, all_deleted, {}},
    {"neighbours_untouched",
     full_registration_and({".vdtx", "Vardelmont.Document.2", "Vardelmont.Documents\\shell"}), {},
     all_deleted, {".vdtx", "Vardelmont.Document.2", "Vardelmont.Documents", "Vardelmont.Documents\\shell"}},
};

inline const Case &find_case(const std::string &name) {
  return *std::find_if(cases.begin(), cases.end(), [&](const Case &c) { return c.name == name; });
}

// Runs the program once against a stand-in registry that holds these keys,
// and returns its exit status; standin::calls() and standin::keys() then
// tell what it did.
inline int run_against_standin(const std::vector<std::string> &keys, const std::vector<std::string> &refused = {}) {
  standin::reset();
  for (const auto &key : keys)
    standin::add_key(key);
  for (const auto &key : refused)
    standin::refuse(key);
  return vdtunreg_main();
}

// Key paths as the registry compares them: letter case folded, in order.
inline std::vector<std::string> normalized(std::vector<std::string> paths) {
  for (auto &path : paths)
    path = standin::folded(path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A case goes by its name in GoogleTest's test names and failure messages.
inline std::string case_name(const testing::TestParamInfo<Case> &info) { return info.param.name; }
inline void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

}  // namespace removal

#endif
