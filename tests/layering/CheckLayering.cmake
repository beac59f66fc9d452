# Fails when a source file includes a header from a layer above its own:
#  - only the program body (app/) and the tests may include app/ headers;
#  - core/ includes only core/ and the column catalogue;
#  - a library without widgets (no "ui" folder in its path) includes no windows;
#  - schema/ is data: no configuration, data module or data folder code.
# Run as: cmake -DSOURCE_DIR=<repository> -P CheckLayering.cmake

# Top-level folders of the code; builds, tests, benchmarks and tools are left out.
file(GLOB folders RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES true ${SOURCE_DIR}/*)
set(sources "")
foreach(folder ${folders})
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder} OR folder MATCHES "^(build.*|tests|bench|fuzz|tools|\\..*)$")
        continue()
    endif()
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
endforeach()

set(faults "")
foreach(file ${sources})
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
        set(why "")
        if(header MATCHES "^app/" AND NOT file MATCHES "^app/")
            set(why "only the program body includes app/")
        elseif(file MATCHES "^core/" AND NOT header MATCHES "^core/" AND NOT header STREQUAL "schema/ColumnCatalog.h")
            set(why "core/ includes only core/ and the column catalogue")
        elseif(NOT file MATCHES "(^|/)ui/" AND NOT file MATCHES "^app/" AND header MATCHES "(^|/)ui/")
            set(why "a library without widgets includes no windows")
        elseif(file MATCHES "^schema/" AND header MATCHES "^core/(ConfigManager|AppPaths|DataModule|IniFile|SharedDatasets|ParManager)\\.h$")
            set(why "schema/ holds data, not configuration")
        endif()
        if(why)
            string(APPEND faults "  ${file}: #include \"${header}\" (${why})\n")
        endif()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes against the layering:\n${faults}")
endif()
list(LENGTH sources count)
message(STATUS "layering: ${count} files checked")
