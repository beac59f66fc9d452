#include "circulation/loans/DeskCardReaders.h"

namespace dedizo {

namespace {
NoDeviceCardReaders g_noDevice;
DeskCardReaders* g_readers = nullptr;
} // namespace

DeskCardReaders& deskCardReaders()
{
    return g_readers ? *g_readers : g_noDevice;
}

DeskCardReaders* setDeskCardReaders(DeskCardReaders* readers)
{
    DeskCardReaders* previous = g_readers;
    g_readers = readers;
    return previous;
}

} // namespace dedizo
