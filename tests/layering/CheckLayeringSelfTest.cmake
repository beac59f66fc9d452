# The layering check's own test: on the planted tree it must fail and name
# every planted fault, and only those.
# Run as: cmake -DCHECK=<CheckLayering.cmake> -DPLANTED=<tree> -DQT_WIDGETS_DIRS=<dirs> -P CheckLayeringSelfTest.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PLANTED} "-DQT_WIDGETS_DIRS=${QT_WIDGETS_DIRS}" -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
    message(FATAL_ERROR "The check passed the planted faults:\n${out}")
endif()
set(expected
    "core/Planted.cpp: #include <catalogue/books/BookEditSession.h> (core comes before catalogue"
    "core/Planted.cpp: #include <QWidget> (a library without widgets includes no Qt Widgets header)"
    "core/Planted.cpp: #include <QtWidgets/QDialog> (a library without widgets"
    "core/Planted.cpp: #include \"tests/support/TestDatabase.h\" (products include nothing from tests/"
    "schema/Planted.cpp: #include \"catalogue/inputcode/InputCode.h\" (schema comes before catalogue"
    "schema/Planted.cpp: #include \"core/ConfigManager.h\" (schema/ holds data"
    "catalogue/books/Planted.cpp: #include \"../../app/MainForm.h\" = app/MainForm.h (only the program body"
    "catalogue/books/Planted.cpp: #include \"import/DuplicateChecker.h\" (catalogue comes before import"
    "catalogue/books/Planted.cpp: #include \"readers/records/ReaderRecords.h\" (catalogue comes before readers"
    "catalogue/books/Planted.cpp: #include \"catalogue/books/ui/BooksForm.h\" (a library without widgets includes no windows"
    "readers/pictures/Planted.cpp: #include \"../../catalogue/books/Planted.h\" = catalogue/books/Planted.h (readers/pictures comes before catalogue"
    "import/Planted.cpp: #include \"ui/ImportForm.h\" (a library without widgets includes no windows"
    "app/cli/Planted.cpp: #include <QApplication> (a library without widgets"
    "app/cli/Planted.cpp: #include \"app/Program.h\" (a library without widgets includes no windows"
    "newdomain/Planted.cpp: in no domain"
)
set(missing "")
foreach(line ${expected})
    string(FIND "${out}" "${line}" at)
    if(at LESS 0)
        string(APPEND missing "  ${line}\n")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "The check missed planted faults:\n${missing}Its output:\n${out}")
endif()
# Nothing else: one line per planted fault.
string(REGEX MATCHALL "\n  [^\n]+: (#include|in no domain)" reported "${out}")
list(LENGTH reported count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
    message(FATAL_ERROR "The check reported ${count} faults, ${wanted} planted:\n${out}")
endif()
message(STATUS "layering check: ${wanted} planted faults found")
