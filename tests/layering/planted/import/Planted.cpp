// Fault: a window in a library without widgets, by a relative path.
#include "ui/ImportForm.h"
