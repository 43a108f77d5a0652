/*
 * Turns a package's tables into text and then into columns and rows by running msiinfo and parsing
 * what it prints. Reading a package goes from the list of table names, unless the caller gives
 * names, through one export per table to the parser, and ends in a map by name. A failed msiinfo
 * run or a malformed header throws, while a malformed row is only recorded in its table's faults,
 * so callers must look there too. Lookups then work on the parsed copy and run nothing.
 */
#include "msi_table.h"

#include "checks.h"

#include <stdexcept>

namespace msi {

namespace {

// A value with the control characters that Windows writes in an .idt file
// in place of those that would end a field or a line put back.
std::string decoded(std::string value) {
  // Each replacement is one character for one, so the length stays the same, and a restored null
  // stays inside the string.
  for (char &c : value) {
    switch (c) {
    case '\x10': c = '\t'; break;
    case '\x19': c = '\n'; break;
    case '\x11': c = '\r'; break;
    case '\x18': c = '\f'; break;
    case '\x1b': c = '\b'; break;
    case '\x15': c = '\0'; break;
    default: break;
    }
  }
  return value;
}

std::string shown(const std::string &line) {
  std::string text;
  for (char c : line)
    text += c == '\t' ? std::string("\\t") : std::string(1, c);
  return text;
}

}  // namespace

// A linear search by exact name.
std::size_t Table::at(const std::string &column) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == column)
      return i;
  throw std::runtime_error("the table " + name + " has no column " + column);
}

bool Table::has(const std::string &column) const {
  for (const auto &c : columns)
    if (c == column)
      return true;
  return false;
}

const std::string &Table::get(const Row &row, const std::string &column) const { return row.at(at(column)); }

// The pointer is into rows, so it holds only while the table lives and rows is unchanged. With a
// key of several columns, other rows may share the first field.
const Row *Table::find(const std::string &key) const {
  for (const auto &row : rows)
    if (row.at(0) == key)
      return &row;
  return nullptr;
}

// The separator is added only once the key has text: fields "a" and "b" give "a/b", but an empty
// first field and "b" give "b".
std::string Table::key_of(const Row &row) const {
  std::string key;
  for (const auto &column : keys)
    key += (key.empty() ? "" : "/") + get(row, column);
  return key;
}

Table parse_idt(const std::string &text, const std::string &origin) {
  // The test for first_end above 0 keeps the look at the character before it inside the text.
  const auto first_end = text.find('\n');
  const bool crlf = first_end != std::string::npos && first_end > 0 && text[first_end - 1] == '\r';
  const std::string end = crlf ? "\r\n" : "\n";
  std::vector<std::string> lines;
  // A line end at the very end of the text adds no empty last line, and a last line without one is
  // still taken.
  for (std::string::size_type start = 0; start < text.size();) {
    auto at = text.find(end, start);
    if (at == std::string::npos)
      at = text.size();
    lines.push_back(text.substr(start, at - start));
    start = at + end.size();
  }
  if (lines.size() < 3)
    throw std::runtime_error(origin + ": not an .idt table: fewer than its three lines of names, types and keys");
  Table table;
  table.columns = checks::split(lines[0], '\t');
  table.types = checks::split(lines[1], '\t');
  auto keys = checks::split(lines[2], '\t');
  // For example, 1252, Property, Property loses its first field, leaving the name Property and the
  // key column Property.
  if (keys.size() > 1 && checks::Pattern("[0-9]+").matches(keys[0]))
    keys.erase(keys.begin());
  table.name = keys.at(0);
  table.keys.assign(keys.begin() + 1, keys.end());
  if (table.columns.size() != table.types.size() || table.name.empty())
    throw std::runtime_error(origin + ": not an .idt table: " + std::to_string(table.columns.size()) +
                             " column names and " + std::to_string(table.types.size()) + " types, table [" +
                             table.name + "]");
  // Called only for its throw, so that key_of cannot later meet a key column the table lacks.
  for (const auto &key : table.keys)
    table.at(key);
  for (std::size_t i = 3; i < lines.size(); ++i) {
    if (lines[i].empty())
      continue;
    Row fields = checks::split(lines[i], '\t');
    // Keeps every row as long as columns, which get relies on.
    if (fields.size() != table.columns.size()) {
      table.faults.push_back(table.name + "'s row [" + shown(lines[i]) + "] has " +
                             std::to_string(fields.size()) + " fields, and the table " +
                             std::to_string(table.columns.size()) + " columns");
      continue;
    }
    // Decoded only after the split, or a restored tab would count as a field's end.
    for (auto &field : fields)
      field = decoded(field);
    table.rows.push_back(fields);
  }
  return table;
}

const Table &table_of(const Tables &tables, const std::string &name, const std::string &what) {
  const auto found = tables.find(name);
  if (found == tables.end())
    throw std::runtime_error(what + " has no table " + name);
  return found->second;
}

std::vector<std::string> table_names(const std::string &msiinfo, const std::filesystem::path &package) {
  const auto listed = checks::run({msiinfo, "tables", package.string()});
  if (listed.status != 0)
    throw std::runtime_error("msiinfo cannot list the tables of " + package.string() + ": " + listed.text);
  std::vector<std::string> names;
  for (const auto &name : checks::lines(listed.text))
    if (!name.empty() && name != "_SummaryInformation" && name != "_ForceCodepage")
      names.push_back(name);
  return names;
}

Table export_table(const std::string &msiinfo, const std::filesystem::path &package, const std::string &name) {
  const auto exported = checks::run({msiinfo, "export", package.string(), name});
  if (exported.status != 0)
    throw std::runtime_error("msiinfo cannot export " + name + " from " + package.string() + ": " + exported.text);
  return parse_idt(exported.text, package.string() + " (" + name + ")");
}

Tables read_tables(const std::string &msiinfo, const std::filesystem::path &package,
                   const std::vector<std::string> &names) {
  Tables tables;
  // One failed export throws, so no partial map is returned.
  for (const auto &name : names.empty() ? table_names(msiinfo, package) : names)
    tables.emplace(name, export_table(msiinfo, package, name));
  return tables;
}

std::string package_code(const std::string &msiinfo, const std::filesystem::path &package) {
  const auto info = checks::run({msiinfo, "suminfo", package.string()});
  std::vector<std::string> code;
  // The pattern is tried only when msiinfo succeeded, and code[1], the braced part, is read only
  // after a match. Lower-case hex digits do not match and throw too.
  if (info.status != 0 ||
      !checks::Pattern("Revision number \\(UUID\\): (\\{[0-9A-F-]+\\})").found_in(info.text, &code))
    throw std::runtime_error("msiinfo suminfo read no package code from " + package.string() + ":\n" + info.text);
  return code[1];
}

}  // namespace msi
