# Checks a Windows Installer package's _Validation table, which ICE03
# checks every column's data against and which only Windows runs: each
# column of each table the package holds has a row, and each row names a
# column the package has (ICE06); each row's Nullable is the column's own;
# its category fits the column's type as the package declares it (none for
# an integer, Binary for a stream, a string category for a string); the
# tables a foreign key points into are in the package; and each name of a
# file or folder (Filename, DefaultDir) starts with a short (8.3) name, as
# ICE03 checks and wixl does not write.
#   cmake -DMSIINFO=... -DPACKAGE=<.msi> -P msi_validation.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../kit/packages/short_names.cmake)

# The lines of TABLE's .idt export: names, types, keys, then its rows; each
# semicolon in them, which would split CMake's lists, as the unit separator.
string(ASCII 31 semicolon)
function(export_table table variable)
  execute_process(COMMAND ${MSIINFO} export "${PACKAGE}" ${table}
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "msiinfo cannot export ${table} from ${PACKAGE}: ${error}")
  endif()
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REGEX REPLACE "\r?\n" ";" lines "${text}")
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${MSIINFO} tables "${PACKAGE}" RESULT_VARIABLE status OUTPUT_VARIABLE tables)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msiinfo cannot list the tables of ${PACKAGE}")
endif()
string(REGEX REPLACE "\r?\n" ";" tables "${tables}")
# msiinfo's own views of the summary information and the code page.
list(REMOVE_ITEM tables "" _SummaryInformation _ForceCodepage)
if(NOT _Validation IN_LIST tables)
  message(FATAL_ERROR "${PACKAGE} has no _Validation table: ICE03 reports every column")
endif()

# Each column, TABLE.COLUMN, with its type in type_<TABLE.COLUMN>.
set(columns "")
foreach(table IN LISTS tables)
  export_table(${table} lines)
  list(GET lines 0 names)
  list(GET lines 1 types)
  string(REPLACE "\t" ";" names "${names}")
  string(REPLACE "\t" ";" types "${types}")
  foreach(name type IN ZIP_LISTS names types)
    list(APPEND columns "${table}.${name}")
    set("type_${table}.${name}" "${type}")
  endforeach()
endforeach()

set(string_categories Text UpperCase LowerCase Identifier Property Filename WildCardFilename Path Paths AnyPath
  DefaultDir RegPath Formatted FormattedSDDLText KeyFormatted Template Condition Guid Version Language
  CustomSource Cabinet Shortcut)
set(none "")
set(described "")
set(named "")
export_table(_Validation rows)
list(SUBLIST rows 3 -1 rows)
foreach(row IN LISTS rows)
  if(row STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${row}")
  # Table, Column, Nullable, MinValue, MaxValue, KeyTable, KeyColumn, Category.
  list(GET fields 0 table)
  list(GET fields 1 column)
  list(GET fields 2 nullable)
  list(GET fields 5 key_table)
  list(GET fields 6 key_column)
  list(GET fields 7 category)
  set(name "${table}.${column}")
  list(APPEND described "${name}")
  if(category STREQUAL "Filename" OR category STREQUAL "DefaultDir")
    list(APPEND named "${table}|${column}")
  endif()
  if(NOT name IN_LIST columns)
    expect("_Validation has a row for ${name}, which the package does not have (ICE06)" FALSE)
    continue()
  endif()
  set(type "${type_${name}}")
  string(SUBSTRING "${type}" 0 1 kind)
  set(declared N)
  if(kind MATCHES "[A-Z]")
    set(declared Y)
  endif()
  expect("${name} is declared ${type}, nullable ${declared}, and its _Validation row says Nullable ${nullable}"
    nullable STREQUAL declared)
  string(TOLOWER "${kind}" kind)
  if(kind STREQUAL "i")
    expect("${name} is an integer (${type}), and its _Validation row gives it the category ${category}: an integer's is none"
      category STREQUAL none)
  elseif(kind STREQUAL "v")
    expect("${name} is a stream (${type}), and its _Validation row gives it the category [${category}], not Binary"
      category STREQUAL "Binary")
  else()
    expect("${name} is a string (${type}), and its _Validation row gives it the category [${category}], not a string's"
      category IN_LIST string_categories)
  endif()
  string(REPLACE "${semicolon}" ";" key_tables "${key_table}")
  foreach(key IN LISTS key_tables)
    expect("${name}'s _Validation row points into the table ${key}, which the package does not have" key IN_LIST tables)
  endforeach()
  # expect() takes no empty string: "none" is one.
  expect("${name}'s _Validation row has a KeyTable [${key_table}] without a KeyColumn [${key_column}], or one without the other"
    (key_table STREQUAL none) EQUAL (key_column STREQUAL none))
endforeach()
foreach(name IN LISTS columns)
  expect("${name} has no _Validation row: ICE03 reports \"Missing specifications in _Validation Table\""
    name IN_LIST described)
endforeach()

# Each name of those columns: short, or short|long; a DefaultDir, the
# target's and the source's (target:source), where a root's names a
# property and "." is the parent itself.
foreach(table_column IN LISTS named)
  string(REPLACE "|" ";" table_column "${table_column}")
  list(GET table_column 0 table)
  list(GET table_column 1 column)
  export_table(${table} lines)
  list(GET lines 0 names)
  string(REPLACE "\t" ";" names "${names}")
  list(FIND names "${column}" at)
  list(FIND names "Directory_Parent" parent_at)
  list(SUBLIST lines 3 -1 rows)
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" fields "${row}")
    list(LENGTH fields count)
    if(count LESS_EQUAL at)
      continue()
    endif()
    list(GET fields 0 key)
    list(GET fields ${at} value)
    if(column STREQUAL "DefaultDir")
      list(GET fields ${parent_at} parent)
      if(parent STREQUAL "" OR parent STREQUAL key)
        continue()
      endif()
    endif()
    string(REPLACE ":" ";" parts "${value}")
    foreach(part IN LISTS parts)
      string(REGEX REPLACE "[|].*" "" short "${part}")
      is_short_name("${short}" is_short)
      expect("${table} ${key}'s ${column} [${value}] has no short name before its long one: ICE03 reports it"
        is_short OR short STREQUAL ".")
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "${PACKAGE}:${failures}")
endif()
