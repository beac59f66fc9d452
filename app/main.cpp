/*
 * Lets an information option end the run with its code (zero or more); otherwise runs the program.
 */
#include "app/Program.h"
#include "app/ProgramOptions.h"

int main(int argc, char** argv)
{
    if (const int code = dedizo::handleInfoOptions(argc, argv); code >= 0)
        return code;
    return dedizo::runProgram(argc, argv);
}
