#pragma once

namespace dedizo {

// "--version" and "--help" of the program: printed before any window or
// display is needed. Returns the exit code, or -1 when neither was asked for.
int handleInfoOptions(int argc, char** argv);

} // namespace dedizo
