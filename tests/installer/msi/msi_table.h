// A Windows Installer package's tables as text: each one exported by
// msiinfo as an .idt archive file (the column names, their types, the
// table's name and key columns, then one row a line, the fields separated
// by tabs), read into its columns and rows.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace msi {

using Row = std::vector<std::string>;

struct Table {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::string> types;  // s72, L255, i2, V0...: the kind, upper case where nullable
  std::vector<std::string> keys;   // the key's columns
  std::vector<Row> rows;           // each with a field for every column
  // A line that is not a row of the columns (too many or too few fields),
  // said with the table and the line (a tab shown as \t), and left out of
  // rows.
  std::vector<std::string> faults;

  // The place of COLUMN among the columns; throws naming the table where it
  // has none.
  std::size_t at(const std::string &column) const;
  bool has(const std::string &column) const;
  // ROW's field in COLUMN.
  const std::string &get(const Row &row, const std::string &column) const;
  // The first row whose first field is KEY, or none.
  const Row *find(const std::string &key) const;
  // ROW's key: the fields of the key columns, joined by "/".
  std::string key_of(const Row &row) const;
};

// TEXT, an .idt file of ORIGIN (named in what it throws).  Its lines end as its first does, with "\r\n" (msiinfo) or
// "\n", so that a line feed or a carriage return alone inside a value
// stays in the value.  A tab inside a value cannot be told from a field's
// end: msiinfo writes values as they are, so such a row has too many
// fields and is a fault, never read split.  The control characters that
// Windows' MsiDatabaseExport writes in their place (16 a tab, 25 a line
// feed, 17 a carriage return, 24 a form feed, 27 a backspace, 21 a null)
// are read back as those.  A third line that starts with a code page
// (non-ASCII data) has it skipped.
Table parse_idt(const std::string &text, const std::string &origin);

// The tables of a package, by name.
using Tables = std::map<std::string, Table>;

// The table NAME of TABLES; throws "<what> has no table NAME".
const Table &table_of(const Tables &tables, const std::string &name, const std::string &what);

// The names of the tables of PACKAGE (`msiinfo tables`), without the
// summary information and the code page, which msiinfo lists as tables.
std::vector<std::string> table_names(const std::string &msiinfo, const std::filesystem::path &package);

// The table NAME of PACKAGE (`msiinfo export`); throws where msiinfo
// cannot export it.
Table export_table(const std::string &msiinfo, const std::filesystem::path &package, const std::string &name);

// NAMES of PACKAGE, or all its tables where NAMES is empty.
Tables read_tables(const std::string &msiinfo, const std::filesystem::path &package,
                   const std::vector<std::string> &names = {});

// The package code of PACKAGE: the revision number of its summary
// information (`msiinfo suminfo`); throws where it has none.
std::string package_code(const std::string &msiinfo, const std::filesystem::path &package);

}  // namespace msi
