# Shows that msi_validation.cmake fails a wrong package: each mutant is a
# copy of a kit package with one fault put in its _Validation table, or in
# a name it checks, by msibuild, and the check must fail it, naming the fault.
#   cmake -DMSIBUILD=... -DMSIINFO=... -DPACKAGE=<.msi> -DWORK=<folder> -P msi_validation_mutants.cmake
cmake_minimum_required(VERSION 3.25)

# name, the query that puts the fault in, and what the failure says.
set(mutants
  "no_table" "DROP TABLE `_Validation`"
  "has no _Validation table"

  "row_missing" "DELETE FROM `_Validation` WHERE `Table` = 'File' AND `Column` = 'FileName'"
  "File.FileName has no _Validation row"

  "row_for_no_column" "INSERT INTO `_Validation` (`Table`, `Column`, `Nullable`, `Category`) VALUES ('File', 'DiskId', 'N', 'Text')"
  "_Validation has a row for File.DiskId, which the package does not have"

  "nullable_not_the_column's" "UPDATE `_Validation` SET `Nullable` = 'Y' WHERE `Table` = 'Component' AND `Column` = 'Directory_'"
  "Component.Directory_ is declared s72, nullable N, and its _Validation row says Nullable Y"

  "integer_with_a_category" "UPDATE `_Validation` SET `Category` = 'Text' WHERE `Table` = 'File' AND `Column` = 'FileSize'"
  "File.FileSize is an integer (i4), and its _Validation row gives it the category Text"

  "string_as_binary" "UPDATE `_Validation` SET `Category` = 'Binary' WHERE `Table` = 'Property' AND `Column` = 'Value'"
  "Property.Value is a string (l0), and its _Validation row gives it the category [Binary]"

  "stream_as_text" "UPDATE `_Validation` SET `Category` = 'Text' WHERE `Table` = 'Binary' AND `Column` = 'Data'"
  "Binary.Data is a stream (v0), and its _Validation row gives it the category [Text], not Binary"

  "key_into_a_table_not_there" "UPDATE `_Validation` SET `KeyTable` = 'ODBCDataSource' WHERE `Table` = 'Component' AND `Column` = 'KeyPath'"
  "Component.KeyPath's _Validation row points into the table ODBCDataSource"

  "folder_without_short_name" "UPDATE `Directory` SET `DefaultDir` = 'Vardelmont' WHERE `Directory` = 'INSTALLDIR'"
  "Directory INSTALLDIR's DefaultDir [Vardelmont] has no short name before its long one"

  "file_without_short_name" "UPDATE `File` SET `FileName` = 'vdtunreg-1.exe' WHERE `File` = 'vdtunreg.exe'"
  "File vdtunreg.exe's FileName [vdtunreg-1.exe] has no short name before its long one"

  "key_column_without_table" "UPDATE `_Validation` SET `KeyColumn` = 1 WHERE `Table` = 'File' AND `Column` = 'FileSize'"
  "File.FileSize's _Validation row has a KeyTable [] without a KeyColumn [1], or one without the other")

set(failures "")
while(mutants)
  list(POP_FRONT mutants name query said)
  set(mutant "${WORK}/${name}.msi")
  file(MAKE_DIRECTORY "${WORK}")
  file(COPY_FILE "${PACKAGE}" "${mutant}")
  execute_process(COMMAND ${MSIBUILD} "${mutant}" -q "${query}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(APPEND failures "\n  ${name}: msibuild could not put the fault in:\n${output}")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DMSIINFO=${MSIINFO} -DPACKAGE=${mutant}
      -P ${CMAKE_CURRENT_LIST_DIR}/msi_validation.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
  string(FIND "${output}" "${said}" at)
  if(status EQUAL 0)
    string(APPEND failures "\n  ${name}: msi_validation.cmake passed it")
  elseif(at EQUAL -1)
    string(APPEND failures "\n  ${name}: msi_validation.cmake failed it without saying [${said}]: ${output}")
  else()
    message(STATUS "${name}: failed, as it must: ${said}")
  endif()
endwhile()
if(failures)
  message(FATAL_ERROR "msi_validation.cmake and its mutants:${failures}")
endif()
