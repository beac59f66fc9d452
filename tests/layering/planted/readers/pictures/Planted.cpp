// Fault: the picture store comes before cataloguing.
#include "../../catalogue/books/Planted.h"
