// Faults: a relative include of the program body, the import's duplicate
// checker and the reader records from cataloguing, a window from a library
// without widgets.
#include "../../app/MainForm.h"
#include "import/DuplicateChecker.h"
#include "readers/records/ReaderRecords.h"
#include "catalogue/books/ui/BooksForm.h"
// Allowed: the picture store, acquisition, a header beside the file.
#include "readers/pictures/PicManager.h"
#include "acquisition/marc/Marc.h"
#include "Planted.h"
