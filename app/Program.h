#pragma once

#include <QString>
#include <QStringList>

namespace dedizo {

// The program body: splash, configuration, connection, main window, message
// loop. Options: --data-dir DIR (Config.ini and the file database),
// --screenshots DIR (take a picture of every window and exit),
// --open KEY [PARAM] (open that function window right after the login).
int runProgram(int argc, char** argv);

// The function window to open after the login ("--open 31 Loan"); key 0 for none.
struct OpenAtStart
{
    int key = 0;
    QString parameter;
};
// Removes "--open KEY [PARAM]" from args. PARAM is the next argument unless
// it is another option; a key that is not a positive number opens nothing.
OpenAtStart takeOpenAtStart(QStringList& args);

// Adds the function windows of every module to the FunctionWindows registry.
void registerFunctionWindows();

} // namespace dedizo
