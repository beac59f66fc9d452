// Allowed: readers come after cataloguing.
#include "catalogue/refdata/DataDictionary.h"
