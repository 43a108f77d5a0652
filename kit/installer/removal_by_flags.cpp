// What NSIS and Inno Setup remove on their own, with no vdtunreg.exe: a
// registration that the installer wrote itself, removed by NSIS's
// DeleteRegKey /ifnosubkeys on each key and by Inno Setup's
// uninsdeletevalue uninsdeletekeyifempty.  As vdtunreg.exe does, each
// takes the whole of it, and where another program added a verb under the
// class, leaves that verb with the keys that hold it.  NSIS's /ifempty
// takes nothing: each key holds a value, or a key that does.  The table in
// docs/when-needed.md rests on these.
#include "installer.h"

namespace installer {

using namespace conformance;

namespace {

Differences own_removal(const Example &e, const std::wstring &variant, bool foreign_verb,
                        const std::vector<std::string> &left) {
  const Product own{variant, Half::machine, L"", L""};
  Differences differences;
  if (!install(HERE, e, own, differences))
    return differences;
  expect_keys(HERE, Registration, differences, "after the install");
  if (foreign_verb)
    registry::add_keys(PrintVerb);
  expect_removed(HERE, e, remove_product(HERE, e, differences, false, own), differences, own);
  expect_keys(HERE, left, differences, "after the removal");
  return differences;
}

}  // namespace

std::vector<Test> own_removal_tests(Kind kind) {
  const std::vector<std::string> verb_kept = {removal::Class, removal::Shell, PrintVerb[0], PrintVerb[1]};
  const std::string &group = example(kind).group;
  std::vector<Test> tests = {
      {group, "own_removal_as_installed", [kind] { return own_removal(example(kind), kit_names::OwnRemoval, false, {}); }},
      {group, "own_removal_foreign_verb",
       [kind, verb_kept] { return own_removal(example(kind), kit_names::OwnRemoval, true, verb_kept); }},
  };
  if (kind == Kind::nsis)
    tests.push_back({group, "own_removal_ifempty_takes_nothing",
                     [kind] { return own_removal(example(kind), kit_names::OwnRemovalIfEmpty, false, Registration); }});
  return tests;
}

}  // namespace installer
