/*
 * Implements the device-backed card readers and a process-wide switch between them and any readers
 * a caller installs. The device methods call the reader module's ID card and IC card functions and
 * strip the device name from their error texts. deskCardReaders returns the installed readers or,
 * when none are installed, the devices.
 */
#include "circulation/loans/DeskCardReaders.h"

#include "readers/cardreaders/CardReaders.h"

namespace dedizo {

namespace {

DeviceCardReaders g_devices;
DeskCardReaders* g_readers = nullptr;

// The device layer's texts carry the device's name; the desk adds its own.
QString withoutPrefix(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

} // namespace

bool DeviceCardReaders::readIdCard(QString& idNumber, QString& error)
{
    if (!ReadIDCard()) {
        error = withoutPrefix(IDCardErrorText(), QStringLiteral("身份证阅读器："));
        return false;
    }
    idNumber = LastIDCard().idCode;
    return true;
}

bool DeviceCardReaders::readIcCard(QString& cardNumber, QString& error)
{
    cardNumber = ReadICCardNo();
    // An empty card number is treated as a failed read.
    if (cardNumber.isEmpty()) {
        error = withoutPrefix(ICCardErrorText(), QStringLiteral("IC 卡读写器："));
        return false;
    }
    return true;
}

DeskCardReaders& deskCardReaders()
{
    return g_readers ? *g_readers : g_devices;
}

DeskCardReaders* setDeskCardReaders(DeskCardReaders* readers)
{
    DeskCardReaders* previous = g_readers;
    // Passing the returned pointer back in restores the earlier readers.
    g_readers = readers;
    return previous;
}

} // namespace dedizo
