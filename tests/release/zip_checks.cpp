/*
 * Compares release zips and release notes with what they should be, collecting each mismatch as a
 * line of text instead of stopping at the first. The caller passes the entries that read_zip loads
 * into memory to one of the two zip checks. Both checks first run them through files_in, which
 * reports the entries it rejects and maps the rest by path inside the folder; the later steps,
 * check_sums among them, look only at that map. An empty result means that the check passed, while
 * an archive that cannot be read or a digest that cannot be computed throws. The notes check
 * stands apart and works on text alone.
 */
#include "zip_checks.h"

#include "checks.h"

#include <archive.h>
#include <archive_entry.h>
#include <map>
#include <memory>
#include <openssl/evp.h>
#include <set>
#include <stdexcept>

namespace zips {

// Entries that share a name are all kept, so that files_in can report the repeat.
std::vector<Entry> read_zip(const std::filesystem::path &path) {
  // The deleter frees the reader on the throwing paths too; fail copies libarchive's message into
  // the exception before that happens.
  std::unique_ptr<archive, int (*)(archive *)> zip(archive_read_new(), archive_read_free);
  auto fail = [&](const std::string &what) {
    return std::runtime_error("cannot read " + path.string() + ": " + what + ": " + archive_error_string(zip.get()));
  };
  // Zip is the only format enabled, so an archive of another kind is refused instead of being
  // read.
  archive_read_support_format_zip(zip.get());
  if (archive_read_open_filename(zip.get(), path.c_str(), 65536) != ARCHIVE_OK)
    throw fail("not a zip");
  std::vector<Entry> entries;
  // The reader owns this header and reuses it for the next entry, so what is needed from it is
  // copied into Entry within the loop.
  archive_entry *header;
  for (int status; (status = archive_read_next_header(zip.get(), &header)) != ARCHIVE_EOF;) {
    // Warnings throw as well as errors. The number counts from 1: after two entries read, the
    // failing one is "entry 3".
    if (status != ARCHIVE_OK)
      throw fail("entry " + std::to_string(entries.size() + 1));
    const char *name = archive_entry_pathname(header);
    // libarchive can return null for a name; it becomes "", which files_in then reports as outside
    // the folder. The kind stays Other unless a case below sets it.
    Entry entry{name ? name : "", Entry::Other, {}};
    switch (archive_entry_filetype(header)) {
    case AE_IFREG:
      // A hard link has a regular file's type here, so it must be told apart by its target.
      entry.kind = archive_entry_hardlink(header) ? Entry::Link : Entry::File;
      break;
    case AE_IFDIR:
      entry.kind = Entry::Folder;
      break;
    case AE_IFLNK:
      entry.kind = Entry::Link;
      break;
    }
    if (entry.kind == Entry::File) {
      char buffer[65536];
      la_ssize_t got;
      // A read returns 0 at the entry's end and a negative value on error. Appending by length
      // keeps zero bytes in the contents.
      while ((got = archive_read_data(zip.get(), buffer, sizeof buffer)) > 0)
        entry.bytes.append(buffer, static_cast<std::size_t>(got));
      if (got < 0)
        throw fail(entry.name);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string sha256(const std::string &bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr))
    throw std::runtime_error("libcrypto cannot compute a SHA-256");
  static const char hex[] = "0123456789abcdef";
  std::string text;
  // Each byte gives two digits, high half first: 0xaf becomes "af". The 32 bytes of a SHA-256 so
  // make 64 characters.
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

namespace {

// NAME's path under FOLDER, or "" where it is not a plain path there: no
// other top folder, no absolute path, no "." or ".." or empty part, and no
// backslash, which Windows' unpackers take for a separator.
std::string inside(const std::string &name, const std::string &folder) {
  // The slash keeps folder "a" from matching "ab/c". With folder "a", "a/b/c" gives "b/c", while
  // "a/b/" gives "" because its last part is empty.
  const std::string top = folder + "/";
  if (name.compare(0, top.size(), top) != 0 || name.find('\\') != std::string::npos)
    return "";
  std::string path = name.substr(top.size());
  std::string::size_type start = 0;
  while (true) {
    auto end = path.find('/', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..")
      return "";
    if (end == std::string::npos)
      return path;
    start = end + 1;
  }
}

// The failures of the SHA256SUMS of LABEL, whose files (each but
// SHA256SUMS itself, by its path in the folder) are FILES.
void check_sums(const std::string &label, const std::map<std::string, const Entry *> &files,
                std::vector<std::string> &failures) {
  auto sums = files.find("SHA256SUMS");
  if (sums == files.end()) {
    failures.push_back(label + " holds no SHA256SUMS");
    return;
  }
  // Group 1 is the sum and group 2 the file. Uppercase digits do not match, in keeping with what
  // sha256 writes.
  static const checks::Pattern line_form("([0-9a-f]{64})  (.+)");
  std::set<std::string> named;
  int number = 0;
  for (const auto &line : checks::lines(sums->second->bytes)) {
    ++number;
    std::vector<std::string> match;
    if (!line_form.matches(line, &match)) {
      failures.push_back("line " + std::to_string(number) + " of the SHA256SUMS of " + label +
                         " is not \"<sum>  <file>\": [" + line + "]");
      continue;
    }
    std::string name = match[2];
    // Recorded before the sum is compared, so a file with a wrong sum is not also reported as
    // having none. A malformed line records nothing, so its file is reported again below unless
    // another line names it.
    named.insert(name);
    auto file = files.find(name);
    if (file == files.end() || name == "SHA256SUMS") {
      failures.push_back("the SHA256SUMS of " + label + " names " + name + ", which " + label + " does not hold");
      continue;
    }
    std::string sum = sha256(file->second->bytes);
    if (sum != match[1])
      failures.push_back("the SHA256SUMS of " + label + " says " + match[1] + " for " + name +
                         ", whose sum is " + sum);
  }
  for (const auto &[name, entry] : files)
    if (name != "SHA256SUMS" && !named.count(name))
      failures.push_back("the SHA256SUMS of " + label + " names no sum for " + name);
}

// The files of ENTRIES under FOLDER, by their paths there, with a failure
// for each entry that is no plain file there, or that comes twice.
std::map<std::string, const Entry *> files_in(const std::string &label, const std::vector<Entry> &entries,
                                              const std::string &folder, std::vector<std::string> &failures) {
  // The map points into ENTRIES, which must outlive it and stay unchanged in size. Its order by
  // path also sets the order of later failures.
  std::map<std::string, const Entry *> files;
  for (const auto &entry : entries) {
    std::string path = inside(entry.name, folder);
    // The kind is tested first, so a folder entry such as "a/docs/" is reported as a folder entry
    // and not as a bad path. Of two files at one path, the first stays in the map and the second
    // is only reported.
    if (entry.kind != Entry::File)
      failures.push_back(label + " holds " + entry.name + ", which is " +
                         (entry.kind == Entry::Link     ? "a link"
                          : entry.kind == Entry::Folder ? "a folder entry"
                                                        : "a device or a pipe") +
                         ", not a plain file");
    else if (path.empty())
      failures.push_back(label + " holds " + entry.name + ", outside its folder " + folder + "/");
    else if (!files.emplace(path, &entry).second)
      failures.push_back(label + " holds " + entry.name + " twice");
  }
  return files;
}

}  // namespace

std::vector<std::string> check_release_zip(const std::string &label, const std::vector<Entry> &entries,
                                           const Expected &expected) {
  std::vector<std::string> failures;
  auto files = files_in(label, entries, expected.folder, failures);

  // SHA256SUMS starts in the set so that it is not called an extra file; check_sums reports its
  // absence. The set also stops a missing LICENSE or SOURCE from being reported twice when it is
  // among the expected files.
  std::set<std::string> names{"SHA256SUMS"};
  for (const auto &file : expected.files) {
    names.insert(file.name);
    auto found = files.find(file.name);
    if (found == files.end())
      failures.push_back(label + " holds no " + file.name);
    else if (found->second->bytes != checks::read_file(file.from))
      failures.push_back("the " + file.name + " in " + label + " is not " + file.from.string());
  }
  // Whatever the expected files: every zip carries the licence and says
  // what it was built from.
  for (const char *required : {"LICENSE", "SOURCE"})
    if (!names.count(required) && !files.count(required))
      failures.push_back(label + " holds no " + required);
  for (const auto &[name, entry] : files)
    if (!names.count(name))
      failures.push_back(label + " holds " + expected.folder + "/" + name + ", which is none of its files");

  auto source = files.find("SOURCE");
  static const checks::Pattern source_form("version [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                           "commit ([0-9a-f]+(\\+changes)?|unknown)\n"
                                           "repository [^\n]+\n"
                                           "signed (no|by [^\n]+)\n");
  // A missing SOURCE has already been reported, so only one that is present is matched.
  if (source != files.end() && !source_form.matches(source->second->bytes))
    failures.push_back("the SOURCE in " + label + " names no version, commit, repository and signer: [" +
                       source->second->bytes + "]");
  check_sums(label, files, failures);
  return failures;
}

std::vector<std::string> check_signed_zip(const std::string &label, const std::vector<Entry> &signed_entries,
                                          const std::vector<Entry> &unsigned_entries, const Signing &signing) {
  std::vector<std::string> failures;
  // LABEL must be the zip's file name here, as the folder is derived from it: "tool-1.0.0.zip"
  // gives "tool-1.0.0", since stem drops only the last extension.
  std::string folder = std::filesystem::path(label).stem().string();
  auto signed_files = files_in(label, signed_entries, folder, failures);
  auto unsigned_files = files_in("the unsigned build's " + label, unsigned_entries, folder, failures);
  for (const auto &[name, entry] : unsigned_files)
    if (!signed_files.count(name))
      failures.push_back("the release's " + label + " holds no " + name + ", which the unsigned build's holds");

  // Both paths are reused for each program in turn.
  const std::filesystem::path program = signing.work / "signed.exe", stripped = signing.work / "stripped.exe";
  int signed_programs = 0;
  for (const auto &[name, entry] : signed_files) {
    auto other = unsigned_files.find(name);
    if (other == unsigned_files.end()) {
      failures.push_back("the release's " + label + " holds " + name + ", which the unsigned build's does not");
      continue;
    }
    const std::string &unsigned_bytes = other->second->bytes;
    // The size tests keep the subtraction from wrapping below zero. "tool.exe" counts as a
    // program; "tool-setup.exe" and "kit/tool.exe" do not, and must equal the unsigned bytes.
    bool is_program = name.find('/') == std::string::npos && name.size() > 4 &&
                      name.compare(name.size() - 4, 4, ".exe") == 0 &&
                      !(name.size() > 10 && name.compare(name.size() - 10, 10, "-setup.exe") == 0);
    if (is_program) {
      // Each program but the installers is signed, verifies against the
      // test's certificate, is named in the notes, and without its
      // signature is the unsigned one.
      ++signed_programs;
      checks::write_file(program, entry->bytes);
      auto verify = checks::run({signing.osslsigncode, "verify", "-CAfile", signing.certificate.string(), "-in",
                                 program.string()});
      if (verify.status != 0)
        failures.push_back(name + " in " + label + " does not verify against the test certificate:\n" + verify.text);
      // The backticks make the whole name match, so `my-tool.exe` does not stand in for
      // `tool.exe`.
      if (signing.notes.find("`" + name + "`") == std::string::npos)
        failures.push_back("the notes do not name " + name + ", which is signed: " + signing.notes);
      // The removal command's status is not looked at, only its output file. A file left from the
      // previous program would otherwise be taken for this one's.
      std::filesystem::remove(stripped);
      checks::run({signing.osslsigncode, "remove-signature", "-in", program.string(), "-out", stripped.string()});
      if (!std::filesystem::exists(stripped) || checks::read_file(stripped) != unsigned_bytes)
        failures.push_back(name + " in " + label + " without its signature is not the unsigned build's");
    } else if (name == "SOURCE") {
      std::string expected = unsigned_bytes;
      // The newlines on both sides match a whole line, 11 characters in all. Where the unsigned
      // SOURCE has no such line, the signed one must equal it unchanged.
      auto at = expected.rfind("\nsigned no\n");
      if (at != std::string::npos)
        expected.replace(at, 11, "\nsigned by " + signing.subject + "\n");
      if (entry->bytes != expected)
        failures.push_back("the SOURCE of " + label + " is [" + entry->bytes + "], not [" + expected + "]");
    } else if (name != "SHA256SUMS" && entry->bytes != unsigned_bytes) {
      // SHA256SUMS is left out because signing changes the programs' sums; check_sums holds it to
      // the signed files instead.
      failures.push_back(name + " in " + label + " is not the unsigned build's");
    }
  }
  check_sums("the release's " + label, signed_files, failures);
  // Without this, a zip holding no top-level program would pass with no signature ever checked.
  if (signed_programs == 0)
    failures.push_back("the release's " + label + " holds no signed program");
  return failures;
}

std::vector<std::string> check_notes(const std::string &changelog, const std::string &version, const std::string &notes,
                                     const std::string &signer) {
  std::vector<std::string> failures;
  // The closing bracket keeps version "1.2" from matching the heading of "1.2.0".
  std::string heading = "## [" + version + "]";
  std::string first;
  bool in_section = false;
  for (const auto &line : checks::lines(changelog)) {
    if (line.rfind(heading, 0) == 0) {
      in_section = true;
    } else if (in_section && !line.empty()) {
      first = line;
      break;
    }
  }
  // In a section with no text, the first non-blank line found is the next "## " heading, which
  // counts as none. A "### Added" line is accepted, as its third character is not a space.
  if (first.empty() || first.rfind("## ", 0) == 0) {
    failures.push_back("CHANGELOG.md has no section [" + version + "] with a line in it");
    // Cleared so that the comparison below is skipped and the changelog's fault gives a single
    // failure.
    first.clear();
  }
  auto lines = checks::lines(notes);
  // Returns here because front and back below need at least one line.
  if (lines.empty()) {
    failures.push_back("the release's notes.md is empty");
    return failures;
  }
  if (!first.empty() && lines.front() != first)
    failures.push_back("the release's notes.md begins with [" + lines.front() + "], not [" + first + "]");
  for (const auto &line : lines)
    if (line.rfind("## ", 0) == 0)
      failures.push_back("the release's notes.md holds another section: [" + line + "]");
  // The space after the signer keeps "Test" from matching "Signed by Tester".
  if (lines.back().rfind("Signed by " + signer + " ", 0) != 0)
    failures.push_back("the release's notes.md ends [" + lines.back() + "], not naming the signer, " + signer);
  return failures;
}

}  // namespace zips
