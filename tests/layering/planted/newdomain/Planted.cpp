// Fault: a folder missing from the order of the domains.
#include "core/Planted.h"
