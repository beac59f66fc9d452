// Allowed: widgets in a window library.
#include <QWidget>
#include "catalogue/books/Planted.h"
