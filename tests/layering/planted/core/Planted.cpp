// Faults: an angle-bracket include of a higher domain, a Qt Widgets header
// without widgets, a test header in a product.
#include <catalogue/books/BookEditSession.h>
#include <QWidget>
#include <QtWidgets/QDialog>
#include "tests/support/TestDatabase.h"
// Allowed: the column catalogue, core itself, Qt Core.
#include "schema/ColumnCatalog.h"
#include "core/Planted.h"
#include <QString>
