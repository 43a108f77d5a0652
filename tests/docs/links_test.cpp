// The documents' links: the source tree's (Tree.Source, which docs.links
// runs) and those of the tree that the release zip carries
// (Tree.Release, docs.release-links); small folders of documents, each
// with one broken link that the check must fail by name, and with right
// links that it must pass; and vdtunreg-doc-links, the same check over any
// folder, as the release zip's is checked.
#include "doc_links.h"

#include <checks.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

// What the README's reader is sent to.
const std::vector<std::string> globs = {"*.md", "docs/*.md", "examples/*/*.md"};

using Files = std::vector<std::pair<std::string, std::string>>;

void write_tree(const std::filesystem::path &root, const Files &files) {
  for (const auto &[path, text] : files) {
    std::filesystem::create_directories((root / path).parent_path());
    checks::write_file(root / path, text);
  }
}

// What the release zip carries of the source tree SOURCE, laid out in
// WORK by the build's own list of it.
void lay_out_release_tree(const std::filesystem::path &source, const std::filesystem::path &work) {
  const auto laid = checks::run({checks::setting("VDTUNREG_CMAKE"), "-DSOURCE=" + source.string(),
                                 "-DWORK=" + work.string(), "-P", checks::setting("VDTUNREG_RELEASE_TREE")});
  ASSERT_EQ(laid.status, 0) << "cannot lay out the release tree of " << source << ":\n" << laid.text;
}

void expect_no_broken_link(const std::filesystem::path &root) {
  for (const auto &broken : doc_links::broken_links(root, globs))
    ADD_FAILURE() << broken;
}

TEST(Tree, Source) { expect_no_broken_link(checks::setting("VDTUNREG_SOURCE_DIR")); }

// Without the maintainers' pages: every link in the zip resolves inside it.
TEST(Tree, Release) {
  const auto work = checks::fresh_folder("release-tree");
  lay_out_release_tree(checks::setting("VDTUNREG_SOURCE_DIR"), work / "tree");
  expect_no_broken_link(work / "tree");
}

// A folder of documents: FILES under "tree" (so that a link can climb out
// to a file that exists), checked as they are, or as the release zip
// would carry them.
struct Folder {
  const char *name;
  Files files;
  bool release_tree;
  // The one failure that the check must give ("{root}" for the folder
  // checked), or none.
  std::string failure;
};

void PrintTo(const Folder &folder, std::ostream *out) { *out << folder.name; }

std::vector<std::string> check_folder(const Folder &folder, std::string &root) {
  const auto work = checks::fresh_folder(folder.name);
  write_tree(work / "source", folder.files);
  std::filesystem::path checked = work / "source" / "tree";
  if (folder.release_tree) {
    lay_out_release_tree(work / "source" / "tree", work / "release");
    checked = work / "release";
  }
  root = checked.string();
  return doc_links::broken_links(checked, globs);
}

const std::string guide = "# Guide\n\n## Install\n\nRun it.\n";

const Folder broken_links[] = {
    {"missing_file", {{"tree/README.md", "See [the guide](docs/guide.md).\n"}}, false,
     "README.md:1: docs/guide.md: no such file"},
    {"missing_image", {{"tree/README.md", "# Title\n\n![The keys](docs/keys.png)\n"}}, false,
     "README.md:3: docs/keys.png: no such file"},
    {"missing_file_of_a_reference",
     {{"tree/README.md", "Read [the guide][guide].\n\n[guide]: docs/gone.md\n"}, {"tree/docs/guide.md", guide}}, false,
     "README.md:1: docs/gone.md: no such file"},
    {"missing_heading",
     {{"tree/README.md", "See [installing](docs/guide.md#installing).\n"}, {"tree/docs/guide.md", guide}}, false,
     "README.md:1: docs/guide.md#installing: no such heading"},
    {"missing_heading_of_its_own", {{"tree/README.md", "# Title\n\n## Use\n\nSee [usage](#usage).\n"}}, false,
     "README.md:5: #usage: no such heading"},
    // A heading in a code block is text, not a heading.
    {"heading_inside_code",
     {{"tree/README.md", "# Title\n\n```markdown\n## Usage\n```\n\nSee [usage](#usage).\n"}}, false,
     "README.md:7: #usage: no such heading"},
    // Only a repeated heading gets -1.
    {"once_heading_as_repeated", {{"tree/README.md", "# Title\n\n## Options\n\nSee [options](#options-1).\n"}},
     false, "README.md:5: #options-1: no such heading"},
    {"repeated_heading_counted_from_2",
     {{"tree/README.md", "# Title\n\n## Options\n\n## Options\n\nSee [the second](#options-2).\n"}}, false,
     "README.md:7: #options-2: no such heading"},
    {"climbs_out",
     {{"outside.md", "# Outside\n"}, {"tree/README.md", "# Title\n"}, {"tree/docs/guide.md", "[up](../../outside.md)\n"}},
     false, "docs/guide.md:1: ../../outside.md: outside {root}"},
    // Back in by the folder's own name, which the reader of a zip may not
    // have given it.
    {"climbs_out_and_back_in", {{"tree/README.md", "[me](../tree/README.md)\n"}}, false,
     "README.md:1: ../tree/README.md: outside {root}"},
    {"page_the_release_leaves_out",
     {{"tree/README.md", "# Vardelmont\n\nSee [the tests](docs/testing.md) and [NSIS](docs/nsis.md).\n"},
      {"tree/LICENSE", "MIT\n"},
      {"tree/docs/nsis.md", "# NSIS\n"},
      {"tree/docs/testing.md", "# The tests\n"}},
     true, "README.md:3: docs/testing.md: no such file"},
    {"no_document", {{"tree/notes.txt", "[x](gone.md)\n"}}, false,
     "no document in {root} matches *.md docs/*.md examples/*/*.md"},
};

const Folder right_links[] = {
    {"heading_with_code_and_punctuation",
     {{"tree/README.md", "# Title\n\n## The `--trace` option, and Wine's +process\n\n"
                         "See [it](#the---trace-option-and-wines-process).\n"}},
     false, ""},
    {"heading_outside_ascii", {{"tree/README.md", "# Überblick — Teil 2\n\nSee [it](#überblick--teil-2).\n"}}, false,
     ""},
    {"heading_with_a_link_and_emphasis",
     {{"tree/README.md", "# Title\n\n## *The* [NSIS](docs/nsis.md) example\n\nSee [it](#the-nsis-example).\n"},
      {"tree/docs/nsis.md", "# NSIS\n"}},
     false, ""},
    {"repeated_heading",
     {{"tree/README.md", "# Title\n\n## Options\n\n## Options\n\n[first](#options), [second](#options-1)\n"}}, false,
     ""},
    {"setext_heading", {{"tree/README.md", "Title\n=====\n\n[top](#title)\n"}}, false, ""},
    {"links_inside_code",
     {{"tree/README.md", "# Title\n\nType `[x](gone.md)`.\n\n```\n[y](gone.md#nothing)\n```\n\n"
                         "    [z](indented/gone.md)\n"}},
     false, ""},
    {"other_documents_and_folders",
     {{"tree/README.md", "# Readme\n\n[Guide](docs/guide.md#install), [the examples](examples/nsis/), "
                         "[as text](docs/guide.md?plain=1), [spaced](docs/my%20notes.md), [licence](LICENSE)\n"},
      {"tree/LICENSE", "MIT\n"},
      {"tree/docs/guide.md", guide + "\nBack to [the README](../README.md) and [the top](/README.md#readme).\n"},
      {"tree/docs/my notes.md", "# Notes\n"},
      {"tree/examples/nsis/README.md", "# Readme\n\n[Guide](../../docs/guide.md#guide)\n"}},
     false, ""},
    {"links_elsewhere",
     {{"tree/README.md", "[CommonMark](https://commonmark.org/), <mailto:a@example.com>, [x](//example.com/y.md)\n"}},
     false, ""},
    {"pages_the_release_carries",
     {{"tree/README.md", "# Vardelmont\n\nSee [NSIS](docs/nsis.md), [the example](examples/nsis/vardelmont.nsi) and "
                         "[the licence](LICENSE); building it is docs/building.md.\n"},
      {"tree/LICENSE", "MIT\n"},
      {"tree/docs/nsis.md", "# NSIS\n\nBack to [the README](../README.md#vardelmont).\n"},
      {"tree/docs/building.md", "# Building\n"},
      {"tree/examples/nsis/vardelmont.nsi", "; NSIS\n"}},
     true, ""},
};

class BrokenLink : public testing::TestWithParam<Folder> {};

TEST_P(BrokenLink, Fails) {
  std::string root;
  const auto broken = check_folder(GetParam(), root);
  std::string expected = GetParam().failure;
  if (const auto at = expected.find("{root}"); at != std::string::npos)
    expected.replace(at, 6, root);
  EXPECT_EQ(broken, std::vector<std::string>{expected});
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenLink, testing::ValuesIn(broken_links),
                         [](const testing::TestParamInfo<Folder> &info) { return std::string(info.param.name); });

class RightLinks : public testing::TestWithParam<Folder> {};

TEST_P(RightLinks, Pass) {
  std::string root;
  EXPECT_EQ(check_folder(GetParam(), root), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, RightLinks, testing::ValuesIn(right_links),
                         [](const testing::TestParamInfo<Folder> &info) { return std::string(info.param.name); });

// vdtunreg-doc-links, as the check of the release zip runs it over the
// unpacked zip.
TEST(Program, PrintsEachBrokenLink) {
  const auto work = checks::fresh_folder("program-broken");
  write_tree(work, {{"README.md", "# Title\n\n[x](gone.md) and [y](#title)\n"}, {"docs/a.md", "[z](../README.md#nope)\n"}});
  const auto ran = checks::run({checks::setting("VDTUNREG_DOC_LINKS"), work.string(), "*.md", "docs/*.md"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.text, "broken links in " + work.string() +
                          ":\n  README.md:3: gone.md: no such file\n  docs/a.md:1: ../README.md#nope: no such heading\n");
}

TEST(Program, PassesAFolderWhoseLinksResolve) {
  const auto work = checks::fresh_folder("program-right");
  write_tree(work, {{"README.md", "# Title\n\n[a](docs/a.md#a)\n"}, {"docs/a.md", "# A\n"}});
  const auto ran = checks::run({checks::setting("VDTUNREG_DOC_LINKS"), work.string(), "*.md", "docs/*.md"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.text, "");
}

TEST(Program, FailsAFolderWithoutDocuments) {
  const auto work = checks::fresh_folder("program-empty");
  const auto ran = checks::run({checks::setting("VDTUNREG_DOC_LINKS"), work.string(), "*.md"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.text, "broken links in " + work.string() + ":\n  no document in " + work.string() + " matches *.md\n");
}

}  // namespace
