# dedizo_add_test(NAME <name> SOURCES <files...> LIBS <libs...> [DATABASE])
#
# Adds a Qt Test executable and registers it with ctest. Tests run headless
# (offscreen platform) in a UTF-8 locale. With DATABASE the test is registered
# twice, once per database kind: <name>_sqlite and <name>_postgres; the test
# support library reads DEDIZO_TEST_DB to know which one it runs on.
#
# Compile flags stay free of absolute paths, so a test compiled in one clone is
# a ccache hit in every other clone on the machine. Sources that name
# DEDIZO_TEST_DATA_DIR get the data folder relative to the folder the test runs
# in; only those that use QFINDTESTDATA get absolute folders.

# Qt Test adds its build and source folder to every test's flags; they only serve QFINDTESTDATA.
if(TARGET Qt6::Test)
    get_target_property(_dedizo_qttest_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
    list(FILTER _dedizo_qttest_defs EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
    set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_dedizo_qttest_defs}")
endif()

function(dedizo_add_test)
    cmake_parse_arguments(T "DATABASE" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    foreach(src ${T_SOURCES})
        get_filename_component(path ${src} ABSOLUTE)
        if(EXISTS ${path})
            file(READ ${path} text)
            # With the test's own headers it includes ("Foo.h" beside it or from the top folder).
            get_filename_component(dir ${path} DIRECTORY)
            string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
            foreach(inc ${includes})
                string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" name "${inc}")
                foreach(candidate ${dir}/${name} ${PROJECT_SOURCE_DIR}/${name})
                    if(EXISTS ${candidate} AND candidate MATCHES "/tests/")
                        file(READ ${candidate} header)
                        string(APPEND text "${header}")
                        break()
                    endif()
                endforeach()
            endforeach()
            if(text MATCHES "DEDIZO_TEST_DATA_DIR")
                # Relative to the folder the test runs in (its build folder), which
                # lies at the same place in every clone: the flags stay the same.
                file(RELATIVE_PATH data_dir ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_SOURCE_DIR}/tests/data)
                set_property(SOURCE ${src} APPEND PROPERTY COMPILE_DEFINITIONS
                             DEDIZO_TEST_DATA_DIR="${data_dir}")
            endif()
            if(text MATCHES "QFINDTESTDATA")
                set_property(SOURCE ${src} APPEND PROPERTY COMPILE_DEFINITIONS
                             QT_TESTCASE_BUILDDIR="${CMAKE_CURRENT_BINARY_DIR}"
                             QT_TESTCASE_SOURCEDIR="${CMAKE_CURRENT_SOURCE_DIR}")
            endif()
        endif()
    endforeach()
    set(env "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8")
    if(T_DATABASE)
        foreach(kind sqlite postgres)
            add_test(NAME ${T_NAME}_${kind} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
            set_tests_properties(${T_NAME}_${kind} PROPERTIES ENVIRONMENT "${env};DEDIZO_TEST_DB=${kind}" TIMEOUT 600)
        endforeach()
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    endif()
endfunction()

# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt.
function(dedizo_add_subdirs)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
