// The release zips (zip_checks.h), as the release cut them: the first
// unsigned build's, which release.script found the same bytes as the
// second's, against the files that build made and the source; the signed
// release's against those; and small zips made here, each with one fault,
// that the check must fail by name.

#include "checks.h"
#include "zip_checks.h"

#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

// The first of the release's two unsigned builds: the build under test,
// where its SOURCE says "signed no"; else the release's own first build,
// as a signed build is no match for an unsigned copy.
fs::path first_build() {
  fs::path built = checks::setting("VDTUNREG_BUILT");
  for (const auto &line : checks::lines(checks::read_file(built / "SOURCE")))
    if (line == "signed no")
      return built;
  return fs::path(checks::setting("VDTUNREG_RELEASE_OUT")) / "builds/first/build/release";
}

// The paths of the source tree that the zip carries, one a line in the
// file that the setting NAME gives (tests/release/CMakeLists.txt writes
// it as the build packages them), each to be the source's bytes.
void add_tree(zips::Expected &expected, const char *name) {
  fs::path source = checks::setting("VDTUNREG_SOURCE_DIR");
  for (const auto &path : checks::lines(checks::read_file(checks::setting(name))))
    if (!path.empty())
      expected.files.push_back({path, source / path});
}

// What the release zip holds: vdtunreg.exe and SOURCE as BUILT made them,
// the README, and the source's files that the release carries.
zips::Expected release_zip(const fs::path &built) {
  zips::Expected expected{checks::setting("VDTUNREG_ZIP_NAME"), {}};
  expected.files = {{"vdtunreg.exe", built / "vdtunreg.exe"},
                    {"SOURCE", built / "SOURCE"},
                    {"README.md", fs::path(checks::setting("VDTUNREG_SOURCE_DIR")) / "README.md"}};
  add_tree(expected, "VDTUNREG_RELEASE_TREE");
  return expected;
}

// What the conformance kit's zip holds: the two programs that prove it,
// the installer packages as BUILT lists them, with vdtunreg.exe and the
// programs they need, the facts of vdtunreg.exe that Windows must read,
// SOURCE, its README, and the licence.
zips::Expected kit_zip(const fs::path &built) {
  zips::Expected expected{checks::setting("VDTUNREG_CONFORMANCE_ZIP_NAME"), {}};
  expected.files = {{"SOURCE", built / "SOURCE"},
                    {"vdtunreg.exe", built / "vdtunreg.exe"},
                    {"vdtunreg-conformance.exe", built / "kit/vdtunreg-conformance.exe"},
                    {"vdtunreg-installer-conformance.exe", built / "kit/vdtunreg-installer-conformance.exe"},
                    {"recorder.exe", built / "kit/recorder.exe"},
                    {"exit_1.exe", built / "kit/exit_1.exe"},
                    {"vdtunreg-pe-facts.exe", built / "kit/vdtunreg-pe-facts.exe"},
                    {"vdtunreg.exe.facts", built / "tests/binary/vdtunreg.exe.facts"},
                    {"README.md", fs::path(checks::setting("VDTUNREG_SOURCE_DIR")) / "docs/conformance-kit.md"}};
  for (const auto &package : checks::lines(checks::read_file(built / "kit/installer/kit_files.txt")))
    if (!package.empty())
      expected.files.push_back({package, built / "kit" / package});
  add_tree(expected, "VDTUNREG_KIT_TREE");
  return expected;
}

void expect_zip_passes(const zips::Expected &expected) {
  fs::path zip = first_build() / (expected.folder + ".zip");
  auto failures = zips::check_release_zip(zip.string(), zips::read_zip(zip), expected);
  EXPECT_TRUE(failures.empty()) << checks::listed(failures);
}

TEST(ReleaseZips, Release) { expect_zip_passes(release_zip(first_build())); }
TEST(ReleaseZips, Conformance) { expect_zip_passes(kit_zip(first_build())); }

// The signed release's zip NAME, read as SIGNED_ENTRIES, against the first
// unsigned build's; its programs are verified in a folder of the test's.
std::vector<std::string> signed_failures(const std::string &name, const std::vector<zips::Entry> &signed_entries) {
  fs::path unsigned_zip = first_build() / (name + ".zip");
  fs::path release = fs::path(checks::setting("VDTUNREG_RELEASE_OUT")) / "release";
  auto notes = checks::lines(checks::read_file(release / "notes.md"));
  zips::Signing signing{checks::setting("VDTUNREG_SIGNER"), notes.empty() ? "" : notes.back(),
                        fs::path(checks::setting("VDTUNREG_CERTIFICATE")) / "cert.pem",
                        checks::setting("VDTUNREG_OSSLSIGNCODE"), checks::fresh_folder(std::string("signed-") + testing::UnitTest::GetInstance()->current_test_info()->name())};
  return zips::check_signed_zip(name + ".zip", signed_entries, zips::read_zip(unsigned_zip), signing);
}

std::vector<zips::Entry> released(const std::string &name) {
  return zips::read_zip(fs::path(checks::setting("VDTUNREG_RELEASE_OUT")) / "release" / (name + ".zip"));
}

TEST(SignedZips, Release) {
  auto name = checks::setting("VDTUNREG_ZIP_NAME");
  auto failures = signed_failures(name, released(name));
  EXPECT_TRUE(failures.empty()) << checks::listed(failures);
}

TEST(SignedZips, Conformance) {
  auto name = checks::setting("VDTUNREG_CONFORMANCE_ZIP_NAME");
  auto failures = signed_failures(name, released(name));
  EXPECT_TRUE(failures.empty()) << checks::listed(failures);
}

// The signed comparison's own faults, each made of the real zips: the
// unsigned zip given as the signed one, whose programs carry no
// signature; and the signed one with its README changed, and its
// SHA256SUMS written again to match.
TEST(SignedZips, FailsUnsignedPrograms) {
  auto name = checks::setting("VDTUNREG_ZIP_NAME");
  auto failures = signed_failures(name, zips::read_zip(first_build() / (name + ".zip")));
  const std::string said = checks::listed(failures);
  EXPECT_NE(said.find("vdtunreg.exe in " + name + ".zip does not verify against the test certificate"),
            std::string::npos)
      << said;
}

TEST(SignedZips, FailsAChangedFile) {
  auto name = checks::setting("VDTUNREG_ZIP_NAME");
  auto entries = released(name);
  std::string sums;
  for (auto &entry : entries) {
    if (entry.name == name + "/README.md")
      entry.bytes += "\nA line that the unsigned build's does not have.\n";
    if (entry.kind == zips::Entry::File && entry.name != name + "/SHA256SUMS")
      sums += zips::sha256(entry.bytes) + "  " + entry.name.substr(name.size() + 1) + "\n";
  }
  for (auto &entry : entries)
    if (entry.name == name + "/SHA256SUMS")
      entry.bytes = sums;
  auto failures = signed_failures(name, entries);
  ASSERT_EQ(failures, std::vector<std::string>{"README.md in " + name + ".zip is not the unsigned build's"});
}

// A small release zip, written with libarchive as CPack's script writes
// the real ones, each case with one fault that the check must name.
const std::string Folder = "vdtunreg-0.0.0-win32";

struct Fault {
  const char *name;
  // Changes the good zip's entries; SHA256SUMS is then written again to
  // match the files in the folder, unless the fault is in it.
  std::function<void(std::vector<zips::Entry> &)> change;
  // What the check must say of the zip ZIP, whose files are in WORK.
  std::function<std::string(const std::string &zip, const fs::path &work)> says;
  bool sums_after = true;
};

zips::Entry *find(std::vector<zips::Entry> &entries, const std::string &name) {
  for (auto &entry : entries)
    if (entry.name == Folder + "/" + name)
      return &entry;
  throw std::logic_error("the good zip holds no " + name);
}

void drop(std::vector<zips::Entry> &entries, const std::string &name) {
  entries.erase(entries.begin() + (find(entries, name) - entries.data()));
}

const Fault Faults[] = {
    {"extra_entry", [](auto &e) { e.push_back({Folder + "/notes.txt", zips::Entry::File, "left behind\n"}); },
     [](auto &zip, auto &) { return zip + " holds " + Folder + "/notes.txt, which is none of its files"; }},
    {"missing_license", [](auto &e) { drop(e, "LICENSE"); },
     [](auto &zip, auto &) { return zip + " holds no LICENSE"; }},
    {"missing_source", [](auto &e) { drop(e, "SOURCE"); }, [](auto &zip, auto &) { return zip + " holds no SOURCE"; }},
    {"sums_mismatch",
     [](auto &e) {
       auto &sums = find(e, "SHA256SUMS")->bytes;
       sums.replace(sums.find("  README.md\n") - 64, 64, zips::sha256("another README"));
     },
     [](auto &zip, auto &) {
       return "the SHA256SUMS of " + zip + " says " + zips::sha256("another README") +
              " for README.md, whose sum is " + zips::sha256("# vdtunreg\n");
     },
     false},
    {"sums_leave_out",
     [](auto &e) {
       auto &sums = find(e, "SHA256SUMS")->bytes;
       auto at = sums.find("  LICENSE\n") - 64;
       sums.erase(at, 64 + 10);
     },
     [](auto &zip, auto &) { return "the SHA256SUMS of " + zip + " names no sum for LICENSE"; }, false},
    {"outside_folder", [](auto &e) { e.push_back({"elsewhere/LICENSE", zips::Entry::File, "x"}); },
     [](auto &zip, auto &) { return zip + " holds elsewhere/LICENSE, outside its folder " + Folder + "/"; }},
    {"climbs_out", [](auto &e) { e.push_back({Folder + "/../LICENSE", zips::Entry::File, "x"}); },
     [](auto &zip, auto &) { return zip + " holds " + Folder + "/../LICENSE, outside its folder " + Folder + "/"; }},
    {"absolute_path", [](auto &e) { e.push_back({"/" + Folder + "/LICENSE", zips::Entry::File, "x"}); },
     [](auto &zip, auto &) { return zip + " holds /" + Folder + "/LICENSE, outside its folder " + Folder + "/"; }},
    {"link", [](auto &e) { e.push_back({Folder + "/README.lnk", zips::Entry::Link, "README.md"}); },
     [](auto &zip, auto &) { return zip + " holds " + Folder + "/README.lnk, which is a link, not a plain file"; }},
    {"folder_entry", [](auto &e) { e.push_back({Folder + "/docs/", zips::Entry::Folder, ""}); },
     [](auto &zip, auto &) {
       return zip + " holds " + Folder + "/docs/, which is a folder entry, not a plain file";
     }},
    {"not_built", [](auto &e) { find(e, "vdtunreg.exe")->bytes = "MZ another program"; },
     [](auto &zip, auto &work) { return "the vdtunreg.exe in " + zip + " is not " + (work / "built/vdtunreg.exe").string(); }},
    {"not_the_source", [](auto &e) { find(e, "LICENSE")->bytes += "and more\n"; },
     [](auto &zip, auto &work) { return "the LICENSE in " + zip + " is not " + (work / "source/LICENSE").string(); }},
    {"source_without_commit",
     [](auto &e) { find(e, "SOURCE")->bytes = "version 0.0.0\nrepository https://example.org/vdtunreg\nsigned no\n"; },
     [](auto &zip, auto &) {
       return "the SOURCE in " + zip + " names no version, commit, repository and signer: [version 0.0.0\n"
              "repository https://example.org/vdtunreg\nsigned no\n]";
     }},
};

const std::string GoodSource = "version 0.0.0\ncommit 0123abc\nrepository https://example.org/vdtunreg\nsigned no\n";

void PrintTo(const Fault &fault, std::ostream *out) { *out << fault.name; }

class ZipCheck : public testing::TestWithParam<Fault> {};

void write_zip(const fs::path &path, const std::vector<zips::Entry> &entries) {
  std::unique_ptr<archive, int (*)(archive *)> zip(archive_write_new(), archive_write_free);
  archive_write_set_format_zip(zip.get());
  if (archive_write_open_filename(zip.get(), path.c_str()) != ARCHIVE_OK)
    throw std::runtime_error("cannot write " + path.string());
  for (const auto &entry : entries) {
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> header(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(header.get(), entry.name.c_str());
    archive_entry_set_perm(header.get(), 0644);
    if (entry.kind == zips::Entry::Link) {
      archive_entry_set_filetype(header.get(), AE_IFLNK);
      archive_entry_set_symlink(header.get(), entry.bytes.c_str());
    } else if (entry.kind == zips::Entry::Folder) {
      archive_entry_set_filetype(header.get(), AE_IFDIR);
    } else {
      archive_entry_set_filetype(header.get(), AE_IFREG);
      archive_entry_set_size(header.get(), static_cast<la_int64_t>(entry.bytes.size()));
    }
    if (archive_write_header(zip.get(), header.get()) != ARCHIVE_OK ||
        (entry.kind == zips::Entry::File &&
         archive_write_data(zip.get(), entry.bytes.data(), entry.bytes.size()) !=
             static_cast<la_ssize_t>(entry.bytes.size())))
      throw std::runtime_error("cannot write " + entry.name + " into " + path.string() + ": " +
                               archive_error_string(zip.get()));
  }
  if (archive_write_close(zip.get()) != ARCHIVE_OK)
    throw std::runtime_error("cannot write " + path.string());
}

// SHA256SUMS of the files in the folder of ENTRIES.
std::string sums_of(const std::vector<zips::Entry> &entries) {
  std::string sums;
  for (const auto &entry : entries)
    if (entry.kind == zips::Entry::File && entry.name.rfind(Folder + "/", 0) == 0 &&
        entry.name != Folder + "/SHA256SUMS")
      sums += zips::sha256(entry.bytes) + "  " + entry.name.substr(Folder.size() + 1) + "\n";
  return sums;
}

TEST_P(ZipCheck, Fails) {
  const Fault &fault = GetParam();
  fs::path work = checks::fresh_folder(std::string("zip-") + fault.name);
  fs::create_directories(work / "built");
  fs::create_directories(work / "source");
  checks::write_file(work / "built/vdtunreg.exe", "MZ the built program");
  checks::write_file(work / "built/SOURCE", GoodSource);
  checks::write_file(work / "source/LICENSE", "The licence.\n");
  checks::write_file(work / "source/README.md", "# vdtunreg\n");
  zips::Expected expected{Folder,
                          {{"vdtunreg.exe", work / "built/vdtunreg.exe"},
                           {"SOURCE", work / "built/SOURCE"},
                           {"README.md", work / "source/README.md"},
                           {"LICENSE", work / "source/LICENSE"}}};
  std::vector<zips::Entry> entries;
  for (const auto &file : expected.files)
    entries.push_back({Folder + "/" + file.name, zips::Entry::File, checks::read_file(file.from)});
  entries.push_back({Folder + "/SHA256SUMS", zips::Entry::File, sums_of(entries)});

  fs::path zip = work / (Folder + ".zip");
  write_zip(zip, entries);
  auto good = zips::check_release_zip(zip.string(), zips::read_zip(zip), expected);
  ASSERT_TRUE(good.empty()) << "the good zip fails:" << checks::listed(good);

  fault.change(entries);
  if (fault.sums_after)
    find(entries, "SHA256SUMS")->bytes = sums_of(entries);
  write_zip(zip, entries);
  auto failures = zips::check_release_zip(zip.string(), zips::read_zip(zip), expected);
  auto says = fault.says(zip.string(), work);
  EXPECT_TRUE(std::find(failures.begin(), failures.end(), says) != failures.end())
      << "no failure says:\n  " << says << "\nthe failures:" << checks::listed(failures);
}

// The release's notes, taken from CHANGELOG.md's section of this version
// and ending naming the signer.
TEST(ReleaseNotes, TakenFromTheChangelog) {
  auto failures = zips::check_notes(
      checks::read_file(fs::path(checks::setting("VDTUNREG_SOURCE_DIR")) / "CHANGELOG.md"),
      checks::setting("VDTUNREG_VERSION"),
      checks::read_file(fs::path(checks::setting("VDTUNREG_RELEASE_OUT")) / "release/notes.md"),
      checks::setting("VDTUNREG_SIGNER"));
  EXPECT_TRUE(failures.empty()) << checks::listed(failures);
}

// ... and notes that are not so, against a changelog of two versions.
struct WrongNotes {
  const char *name;
  const char *notes;
  const char *says;
};
const char Changelog[] = "# Changelog\n\n## [Unreleased]\n\n## [1.2.0] - 2026-12-01\n\nThe first line.\n\n"
                         "### Added\n\n- An item.\n\n## [1.1.0] - 2026-01-01\n\n- Older.\n";
const WrongNotes Wrong[] = {
    {"another_first_line", "- Older.\n\nSigned by Tester (serial 01)\n",
     "the release's notes.md begins with [- Older.], not [The first line.]"},
    {"another_section", "The first line.\n\n## [1.1.0] - 2026-01-01\n\nSigned by Tester (serial 01)\n",
     "the release's notes.md holds another section: [## [1.1.0] - 2026-01-01]"},
    {"no_signer", "The first line.\n\n- An item.\n",
     "the release's notes.md ends [- An item.], not naming the signer, Tester"},
    {"another_signer", "The first line.\n\nSigned by Someone (serial 02)\n",
     "the release's notes.md ends [Signed by Someone (serial 02)], not naming the signer, Tester"},
};

class ReleaseNotesCheck : public testing::TestWithParam<WrongNotes> {};

TEST_P(ReleaseNotesCheck, Fails) {
  auto right = zips::check_notes(Changelog, "1.2.0", "The first line.\n\n- An item.\n\nSigned by Tester (serial 01)\n",
                                 "Tester");
  ASSERT_TRUE(right.empty()) << "the right notes fail:" << checks::listed(right);
  auto failures = zips::check_notes(Changelog, "1.2.0", GetParam().notes, "Tester");
  EXPECT_TRUE(std::find(failures.begin(), failures.end(), GetParam().says) != failures.end())
      << "no failure says:\n  " << GetParam().says << "\nthe failures:" << checks::listed(failures);
}

INSTANTIATE_TEST_SUITE_P(NotesFaults, ReleaseNotesCheck, testing::ValuesIn(Wrong),
                         [](const testing::TestParamInfo<WrongNotes> &info) { return std::string(info.param.name); });

TEST(ReleaseNotes, FailsAChangelogWithoutTheVersion) {
  auto failures = zips::check_notes(Changelog, "2.0.0", "The first line.\n\nSigned by Tester (serial 01)\n", "Tester");
  EXPECT_EQ(failures, std::vector<std::string>{"CHANGELOG.md has no section [2.0.0] with a line in it"});
}

INSTANTIATE_TEST_SUITE_P(ZipFaults, ZipCheck, testing::ValuesIn(Faults),
                         [](const testing::TestParamInfo<Fault> &info) { return std::string(info.param.name); });

}  // namespace
