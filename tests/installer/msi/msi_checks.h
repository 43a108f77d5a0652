// The checks of a Windows Installer package's tables, for what Windows
// acts on and Wine cannot show: each takes the tables read and gives the
// failures it finds, each a message that names the table, the row or the
// column, what it holds and what it should.
#pragma once

#include "msi_table.h"

#include <string>
#include <vector>

namespace msi {

enum class Scope { PerMachine, PerUser };

// The tables that tables_failures() reads.
extern const std::vector<std::string> CheckedTables;

// The removal's custom actions, the install folder read back, the major
// upgrade, the GUIDs, and the components under a user's profile, for a
// package of SCOPE (msi_tables.cpp says what and why).
std::vector<std::string> tables_failures(const Tables &tables, Scope scope);

// The _Validation table of a package whose tables are TABLES (all of
// them), with STANDARD, the standard validation data's rows that it leaves
// to the merge before the ICEs (msi_validation.cpp says what and why).
std::vector<std::string> validation_failures(const Tables &tables, const Table &standard);

}  // namespace msi
