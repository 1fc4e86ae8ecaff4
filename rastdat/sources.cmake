# SPDX-License-Identifier: MIT
# The sources of rastdat's three libraries (CMakeLists.txt), for every build
# that compiles them: the program's, the fuzz targets' (which compile them in
# for coverage) and the web page's (which builds the formats alone, without
# the CSV reader: it has no libcsv).
# The formats: text forms, places, record names, the change engine, the JSON
# export and import, the CSV export, differences and their words, patches.
set(RASTDAT_FORMATS_SOURCES
    text.cpp place.cpp record_name.cpp changes.cpp
    json_document.cpp json_shape.cpp json_export.cpp json_import.cpp csv_export.cpp
    differences.cpp diff_words.cpp patch.cpp patch_apply.cpp patch_json.cpp apply_patches.cpp)
# The CSV import, which reads with libcsv: in the formats library too.
set(RASTDAT_CSV_IMPORT_SOURCES csv_import.cpp)
# File I/O: a data file loaded and saved with rastdat's limits and rules.
set(RASTDAT_FILES_SOURCES data.cpp)
# The commands, their options (CLI11) and what they share.
set(RASTDAT_COMMANDS_SOURCES
    command_support.cpp command_options.cpp command_load_report.cpp
    cmd_show.cpp cmd_export.cpp cmd_import.cpp cmd_diff.cpp cmd_check.cpp cmd_set.cpp cmd_apply.cpp cmd_merge.cpp)
foreach(list RASTDAT_FORMATS_SOURCES RASTDAT_CSV_IMPORT_SOURCES RASTDAT_FILES_SOURCES RASTDAT_COMMANDS_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
