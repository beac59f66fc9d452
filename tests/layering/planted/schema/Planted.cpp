// Faults: schema includes the input-code library and configuration code.
#include "catalogue/inputcode/InputCode.h"
#include "core/ConfigManager.h"
