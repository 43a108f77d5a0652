// The release zips, read and checked: what a zip holds, entry by entry, as
// libarchive reads it, and the failures that its checks find, each naming
// the zip and the entry.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zips {

struct Entry {
  enum Kind { File, Folder, Link, Other };
  std::string name;   // the path the zip gives it, as stored
  Kind kind;
  std::string bytes;  // a file's contents; empty for the others
};

// Every entry of the zip at PATH, in the zip's order; throws naming the
// zip where libarchive cannot read it.
std::vector<Entry> read_zip(const std::filesystem::path &path);

// BYTES' SHA-256, in lowercase hex, as sha256sum writes it.
std::string sha256(const std::string &bytes);

// What a release zip must hold: one folder, FOLDER, with each of FILES in
// it (its path there, and the file whose bytes it must be), SHA256SUMS, and
// nothing else.
struct Expected {
  struct File {
    std::string name;
    std::filesystem::path from;
  };
  std::string folder;
  std::vector<File> files;
};

// The failures of the release zip ZIP (named by LABEL in them), read as
// ENTRIES, against EXPECTED: each entry a plain file under the one top
// folder, at a path that stays inside it; the entries EXPECTED names, the
// same bytes as their files; a LICENSE and a SOURCE that names a version,
// a commit, a repository and who signed it; and SHA256SUMS that gives the
// sum of every other entry, and of nothing else.
std::vector<std::string> check_release_zip(const std::string &label, const std::vector<Entry> &entries,
                                           const Expected &expected);

// What the signed release's zip must be against the unsigned build's.
struct Signing {
  std::string subject;            // the signer, as SOURCE names it
  std::string notes;              // the release notes' last line
  std::filesystem::path certificate;  // the certificate to verify against, PEM
  std::string osslsigncode;
  std::filesystem::path work;     // where the programs are written to be verified
};

// The failures of the signed zip SIGNED (named by LABEL) against the
// unsigned build's UNSIGNED: the same entries; each program at the top
// but the installers (*-setup.exe) verifies against the certificate, is
// named in the notes, and without its signature is the unsigned one;
// SOURCE is the unsigned one's, signed by the signer; SHA256SUMS matches
// the signed entries; every other entry is the unsigned one's bytes; and
// at least one program is signed.
std::vector<std::string> check_signed_zip(const std::string &label, const std::vector<Entry> &signed_entries,
                                          const std::vector<Entry> &unsigned_entries, const Signing &signing);

// The failures of the release notes NOTES against CHANGELOG.md's text
// CHANGELOG: they begin with the first line of the section of VERSION
// ("## [VERSION] ..."), hold no section of their own ("## "), and end
// naming SIGNER ("Signed by SIGNER ...").
std::vector<std::string> check_notes(const std::string &changelog, const std::string &version, const std::string &notes,
                                     const std::string &signer);

}  // namespace zips
