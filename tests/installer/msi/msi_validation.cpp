// A package's _Validation table, which ICE03 checks every column's data
// against and which only Windows runs.  Before the ICEs run, WiX merges
// the standard validation data (darice.cub's _Validation rows) into the
// package; a table with a row that conflicts with a row of the package's
// is not merged (Wine merges none of its rows, and Windows' documentation
// does not say), and ICE03 would then read other rows than it does
// elsewhere.  So the package leaves to the standard data the columns that
// it describes, which the standard rows given list as we read Microsoft's
// documented schemas of those tables, and has rows of its own for the
// rest: a row of the package's for a column the standard rows describe
// fails.  The rows checked are the package's own and the standard ones for
// the tables the package holds; each failure says whose row it read.
//
// Each column of each table the package holds has a row, and each row
// names a column the package has (ICE06); each row's Nullable is the
// column's own; its category fits the column's type as the package
// declares it (none for an integer, Binary for a stream, a string category
// for a string); the tables a foreign key points into are in the package;
// and each name of a file or folder (Filename, DefaultDir) starts with a
// short (8.3) name, as ICE03 checks and wixl does not write.  Then, as
// ICE03 does, each value of each table against its column's row: a null
// only where Nullable is Y, an integer within MinValue and MaxValue, a
// foreign key found in its KeyTable's KeyColumn, a value of a Set one of
// it, and an Identifier and a Guid of their forms.
#include "msi_checks.h"

#include "checks.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>

namespace msi {

namespace {

std::optional<long long> number(const std::string &text) {
  if (text.empty())
    return std::nullopt;
  errno = 0;
  char *end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0)
    return std::nullopt;
  return value;
}

bool contains(const std::vector<std::string> &list, const std::string &item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Whether NAME is a short (8.3) file name: one to eight characters, and
// one to three after a period, none of them one that a short name cannot
// hold (include/build-wixl-short-names.cmake, which writes them).
bool is_short_name(const std::string &name) {
  static const std::string not_short = "].\\/?|><:*\" +,;=[";
  const auto period = name.find('.');
  const std::string stem = name.substr(0, period);
  const std::string extension = period == std::string::npos ? "" : name.substr(period + 1);
  const auto plain = [](const std::string &part) { return part.find_first_of(not_short) == std::string::npos; };
  return !stem.empty() && stem.size() <= 8 && plain(stem) &&
         (period == std::string::npos || (!extension.empty() && extension.size() <= 3 && plain(extension)));
}

const std::vector<std::string> string_categories = {
    "Text",     "UpperCase", "LowerCase", "Identifier", "Property",     "Filename",          "WildCardFilename",
    "Path",     "Paths",     "AnyPath",   "DefaultDir", "RegPath",      "Formatted",         "FormattedSDDLText",
    "KeyFormatted", "Template", "Condition", "Guid",    "Version",      "Language",          "CustomSource",
    "Cabinet",  "Shortcut"};

const checks::Pattern guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
const checks::Pattern identifier("[A-Za-z_][A-Za-z0-9_.]*");
const checks::Pattern version("[0-9]+(\\.[0-9]+)*");

// A row of _Validation, the package's or the standard data's.
struct Description {
  std::string table, column, nullable, min, max, key_table, key_column, category, set;
  bool standard;
};

Description describe(const Table &validation, const Row &row, bool standard) {
  const auto get = [&](const char *column) { return validation.get(row, column); };
  return {get("Table"),     get("Column"),    get("Nullable"), get("MinValue"), get("MaxValue"),
          get("KeyTable"),  get("KeyColumn"), get("Category"), get("Set"),      standard};
}

class Check {
public:
  Check(const Tables &tables, const Table &standard) : tables(tables), standard(standard) {}

  std::vector<std::string> run() {
    const auto found = tables.find("_Validation");
    if (found == tables.end())
      return {"the package has no _Validation table: ICE03 reports every column"};
    for (const auto &[name, table] : tables)
      failures.insert(failures.end(), table.faults.begin(), table.faults.end());
    for (const auto &fault : standard.faults)
      failures.push_back("the standard validation data: " + fault);
    const Table &validation = found->second;

    std::set<std::string> standard_names;
    std::vector<Description> rows;
    for (const auto &row : validation.rows)
      rows.push_back(describe(validation, row, false));
    for (const auto &row : standard.rows) {
      const Description described = describe(standard, row, true);
      standard_names.insert(described.table + "." + described.column);
      if (tables.count(described.table))
        rows.push_back(described);
    }
    for (const auto &row : rows) {
      const std::string name = row.table + "." + row.column;
      expect(row.standard || !standard_names.count(name),
             "_Validation has a row for " + name + ", which the standard validation data describes: merged before "
             "the ICEs, the two conflict");
    }

    std::set<std::string> described;
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto &row : rows) {
      const std::string name = row.table + "." + row.column;
      described.insert(name);
      if (row.category == "Filename" || row.category == "DefaultDir")
        named.emplace_back(row.table, row.column);
      check_row(row);
    }
    for (const auto &[table_name, table] : tables)
      for (const auto &column : table.columns)
        expect(described.count(table_name + "." + column),
               table_name + "." + column + " has no _Validation row, of the package's or the standard's: ICE03 "
               "reports \"Missing specifications in _Validation Table\"");
    for (const auto &[table, column] : named)
      check_names(table, column);
    return failures;
  }

private:
  void expect(bool holds, const std::string &what) {
    if (!holds)
      failures.push_back(what);
  }

  // The type of TABLE.COLUMN, or none where the package has no such column.
  const std::string *type_of(const std::string &table, const std::string &column) const {
    const auto found = tables.find(table);
    if (found == tables.end() || !found->second.has(column))
      return nullptr;
    return &found->second.types[found->second.at(column)];
  }

  void check_row(const Description &row) {
    const std::string name = row.table + "." + row.column;
    const std::string row_of = row.standard ? "row in the standard validation data" : "_Validation row";
    const std::string whose = "its " + row_of;
    const std::string *type = type_of(row.table, row.column);
    if (!type) {
      failures.push_back("_Validation has a row for " + name + ", which the package does not have (ICE06)");
      return;
    }
    const char kind = type->empty() ? '?' : (*type)[0];
    const std::string declared = std::isupper(static_cast<unsigned char>(kind)) ? "Y" : "N";
    expect(row.nullable == declared, name + " is declared " + *type + ", nullable " + declared + ", and " + whose +
                                         " says Nullable " + row.nullable);
    switch (std::tolower(static_cast<unsigned char>(kind))) {
    case 'i':
      expect(row.category.empty(), name + " is an integer (" + *type + "), and " + whose + " gives it the category " +
                                       row.category + ": an integer's is none");
      break;
    case 'v':
      expect(row.category == "Binary", name + " is a stream (" + *type + "), and " + whose +
                                           " gives it the category [" + row.category + "], not Binary");
      break;
    default:
      expect(contains(string_categories, row.category), name + " is a string (" + *type + "), and " + whose +
                                                            " gives it the category [" + row.category +
                                                            "], not a string's");
    }
    if (!row.key_table.empty())
      for (const auto &key : checks::split(row.key_table, ';'))
        expect(tables.count(key), name + "'s " + row_of + " points into the table " + key +
                                      ", which the package does not have");
    expect(row.key_table.empty() == row.key_column.empty(),
           name + "'s " + row_of + " has a KeyTable [" + row.key_table + "] without a KeyColumn [" + row.key_column +
               "], or one without the other");
    check_values(row, whose, kind);
  }

  // Whether column NUMBER (from 1) of TABLE holds VALUE.
  bool holds(const std::string &table_name, const std::string &number_text, const std::string &value) const {
    const auto found = tables.find(table_name);
    const auto number = msi::number(number_text);
    if (found == tables.end() || !number || *number < 1 ||
        static_cast<std::size_t>(*number) > found->second.columns.size())
      return false;
    for (const auto &row : found->second.rows)
      if (row[static_cast<std::size_t>(*number - 1)] == value)
        return true;
    return false;
  }

  // Each value of the column against ROW, as ICE03 checks them: a null
  // only where Nullable is Y; any other an integer's from MinValue to
  // MaxValue, found in column KeyColumn of one of the KeyTables (where a
  // Version column has them, a version is not a key), one of the Set, and
  // an Identifier's or a Guid's in its form.
  void check_values(const Description &row, const std::string &whose, char kind) {
    kind = static_cast<char>(std::tolower(static_cast<unsigned char>(kind)));
    // A stream's export names the stream, not its data.
    if (kind == 'v')
      return;
    const std::string name = row.table + "." + row.column;
    const Table &table = tables.at(row.table);
    const std::size_t at = table.at(row.column);
    const auto key_tables = checks::split(row.key_table, ';');
    const auto allowed = checks::split(row.set, ';');
    std::string in_tables;
    for (std::size_t i = 0; i < key_tables.size(); ++i)
      in_tables += (i ? " or " : "") + key_tables[i];
    for (const auto &fields : table.rows) {
      const std::string key = table.key_of(fields);
      const std::string &value = fields[at];
      const std::string said = name + " of row " + key + " is " + value;
      if (value.empty()) {
        expect(row.nullable != "N", name + " of row " + key + " is null, and " + whose + " says Nullable " +
                                        row.nullable);
        continue;
      }
      if (kind == 'i') {
        const auto n = number(value), min = number(row.min), max = number(row.max);
        expect(row.min.empty() || (n && min && *n >= *min), said + ", below its MinValue " + row.min);
        expect(row.max.empty() || (n && max && *n <= *max), said + ", above its MaxValue " + row.max);
      }
      if (!row.key_table.empty() && !(row.category == "Version" && version.matches(value))) {
        bool found = false;
        for (const auto &key_table : key_tables)
          found = found || holds(key_table, row.key_column, value);
        expect(found, said + ", which column " + row.key_column + " of " + in_tables + " does not hold");
      }
      expect(row.set.empty() || contains(allowed, value), said + ", not one of its Set " + row.set);
      if (row.category == "Identifier")
        expect(identifier.matches(value), said + ", not an Identifier");
      else if (row.category == "Guid")
        expect(guid.matches(value), said + ", not a Guid in upper case");
    }
  }

  // Each name of TABLE.COLUMN: short, or short|long; a DefaultDir, the
  // target's and the source's (target:source), where a root's names a
  // property and "." is the parent itself.
  void check_names(const std::string &table_name, const std::string &column) {
    const auto found = tables.find(table_name);
    if (found == tables.end() || !found->second.has(column))
      return;
    const Table &table = found->second;
    for (const auto &row : table.rows) {
      const std::string key = table.key_of(row);
      const std::string &value = table.get(row, column);
      if (column == "DefaultDir") {
        const std::string parent = table.has("Directory_Parent") ? table.get(row, "Directory_Parent") : "";
        if (parent.empty() || parent == key)
          continue;
      }
      for (const auto &part : checks::split(value, ':')) {
        const std::string short_name = part.substr(0, part.find('|'));
        expect(is_short_name(short_name) || short_name == ".",
               table_name + " " + key + "'s " + column + " [" + value +
                   "] has no short name before its long one: ICE03 reports it");
      }
    }
  }

  const Tables &tables;
  const Table &standard;
  std::vector<std::string> failures;
};

}  // namespace

std::vector<std::string> validation_failures(const Tables &tables, const Table &standard) {
  return Check(tables, standard).run();
}

}  // namespace msi
