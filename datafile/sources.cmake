# SPDX-License-Identifier: MIT
# The sources of datafile/'s two libraries (CMakeLists.txt), for every build
# that compiles them: the programs', the fuzz targets' (which compile them in
# for coverage) and the web page's (which builds only the bytes).
set(RASTEDIT_DATAFILE_BYTES_SOURCES format.cpp pieces.cpp)
set(RASTEDIT_DATAFILE_FILES_SOURCES
    fd_io.cpp temp_file.cpp resolve.cpp file_rules.cpp safe_file.cpp replace_file.cpp rastfile.cpp)
list(TRANSFORM RASTEDIT_DATAFILE_BYTES_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM RASTEDIT_DATAFILE_FILES_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
