// Faults: dedizo-cli has no windows, neither from Qt Widgets nor from the
// program body. Allowed: its own headers.
#include <QApplication>
#include "app/Program.h"
#include "app/cli/Planted.h"
