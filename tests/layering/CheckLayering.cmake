cmake_minimum_required(VERSION 3.20)
# Fails when a source file includes a header from a layer above its own.
#
# The domains, lowest first. A file may include headers of its own domain and
# of the domains before it; a file belongs to the longest entry its path
# starts with (so the picture store is not part of readers/ here).
set(domain_order
    schema/ColumnCatalog # the column catalogue: names, labels and types, under everything
    core                 # connection, dialects, datasets, prompts; core/ui its windows
    schema               # DDL and the installer of a new database
    acquisition          # standard numbers, MARC, outside catalogues
    readers/pictures     # the picture store of readers' photographs and titles' pictures
    catalogue            # titles and copies, classification, dictionaries, input codes
    readers              # reader records, card readers
    circulation          # the desk, categories and rules, loan records
    import               # imports into titles, readers and publishers
    printing             # labels and cards
    admin                # users, rights, log, backup
    opac                 # the readers' web catalogue (dedizo-opac)
    app                  # the program body and dedizo-cli
)
# Besides the order:
#  - a library without widgets (no "ui" folder in its path; app/ but app/cli
#    is the program body) includes no windows and no Qt Widgets header;
#  - schema/ is data: no configuration, data module or data folder code;
#  - products include nothing from tests/, bench/ or fuzz/.
# Every include form counts: "x/y.h" and <x/y.h> from the repository root,
# "y.h" and "../y.h" from the including file's folder.
#
# Run as: cmake -DSOURCE_DIR=<repository> -DQT_WIDGETS_DIRS=<Qt6Widgets_INCLUDE_DIRS> -P CheckLayering.cmake

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(widgets_dir "")
foreach(dir ${QT_WIDGETS_DIRS})
    if(dir MATCHES "/QtWidgets/?$" AND EXISTS "${dir}/QWidget")
        set(widgets_dir "${dir}")
    endif()
endforeach()
if(NOT widgets_dir)
    message(FATAL_ERROR "QT_WIDGETS_DIRS names no QtWidgets header folder: '${QT_WIDGETS_DIRS}'")
endif()

# Top-level folders of the code; builds, tests, benchmarks and tools are left out.
file(GLOB folders RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES true ${SOURCE_DIR}/*)
set(sources "")
set(top_folders "")
foreach(folder ${folders})
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder} OR folder MATCHES "^\\.")
        continue()
    endif()
    list(APPEND top_folders ${folder})
    if(folder MATCHES "^(build.*|tests|bench|fuzz|tools)$")
        continue()
    endif()
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
endforeach()

# The index of a repository path's domain in domain_order (-1: none).
function(domain_of path out)
    set(best -1)
    set(best_length 0)
    set(i 0)
    foreach(entry ${domain_order})
        string(LENGTH "${entry}" length)
        if((path STREQUAL entry OR path MATCHES "^${entry}[/.]") AND length GREATER best_length)
            set(best ${i})
            set(best_length ${length})
        endif()
        math(EXPR i "${i} + 1")
    endforeach()
    set(${out} ${best} PARENT_SCOPE)
endfunction()

function(is_window_path path out)
    if(path MATCHES "(^|/)ui/" OR (path MATCHES "^app/" AND NOT path MATCHES "^app/cli/"))
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

set(faults "")
foreach(file ${sources})
    get_filename_component(file_dir "${file}" DIRECTORY)
    domain_of("${file}" file_domain)
    is_window_path("${file}" file_is_window)
    if(file_domain LESS 0)
        string(APPEND faults "  ${file}: in no domain (declare its folder in domain_order)\n")
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*" "\\1\\2" spelled "${line}")
        string(SUBSTRING "${spelled}" 0 1 bracket)
        string(SUBSTRING "${spelled}" 1 -1 header)
        # The repository path the include names, if it names one.
        set(target "")
        get_filename_component(near "${SOURCE_DIR}/${file_dir}/${header}" ABSOLUTE)
        if(header MATCHES "^\\." OR (bracket STREQUAL "\"" AND EXISTS "${near}"))
            file(RELATIVE_PATH target "${SOURCE_DIR}" "${near}")
            if(target MATCHES "^\\.\\./")
                set(target "") # outside the repository
            endif()
        endif()
        if(NOT target)
            string(REGEX MATCH "^[^/]+" first "${header}")
            if(header MATCHES "/" AND first IN_LIST top_folders)
                set(target "${header}")
            endif()
        endif()
        set(shown "${bracket}${header}")
        if(bracket STREQUAL "<")
            string(APPEND shown ">")
        else()
            string(APPEND shown "\"")
        endif()
        if(header MATCHES "\\.\\." AND target)
            string(APPEND shown " = ${target}")
        endif()

        set(why "")
        if(NOT target)
            # Outside the repository: only the Qt Widgets headers matter.
            if(NOT file_is_window)
                string(REGEX REPLACE "^QtWidgets/" "" name "${header}")
                if(header MATCHES "^QtWidgets(/|$)" OR (name MATCHES "^Q[A-Za-z]+$" AND EXISTS "${widgets_dir}/${name}"))
                    set(why "a library without widgets includes no Qt Widgets header")
                endif()
            endif()
        elseif(target MATCHES "^(tests|bench|fuzz)/")
            set(why "products include nothing from tests/, bench/ or fuzz/")
        else()
            domain_of("${target}" target_domain)
            is_window_path("${target}" target_is_window)
            if(target MATCHES "^app/" AND NOT file MATCHES "^app/")
                set(why "only the program body includes app/")
            elseif(file_domain GREATER_EQUAL 0 AND target_domain GREATER file_domain)
                list(GET domain_order ${file_domain} from_name)
                list(GET domain_order ${target_domain} to_name)
                set(why "${from_name} comes before ${to_name} in the order of the domains")
            elseif(NOT file_is_window AND target_is_window)
                set(why "a library without widgets includes no windows")
            elseif(file MATCHES "^schema/" AND target MATCHES "^core/(ConfigManager|AppPaths|DataModule|IniFile|SharedDatasets|ParManager)\\.h$")
                set(why "schema/ holds data, not configuration")
            endif()
        endif()
        if(why)
            string(APPEND faults "  ${file}: #include ${shown} (${why})\n")
        endif()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes against the layering:\n${faults}")
endif()
list(LENGTH sources count)
message(STATUS "layering: ${count} files checked")
