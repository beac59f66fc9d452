#pragma once

#include <QString>

namespace dedizo {

// The card readers the desk reads reader cards from: the identity card
// reader (18-character identity number) and the IC/RFID card reader (card
// number). The desk reads through this interface so that tests (and a
// workstation without devices) can put other readers in place.
class DeskCardReaders
{
public:
    virtual ~DeskCardReaders() = default;
    // True with the identity number; false with the reading error.
    virtual bool readIdCard(QString& idNumber, QString& error) = 0;
    // True with the card number; false with the error text.
    virtual bool readIcCard(QString& cardNumber, QString& error) = 0;
};

class NoDeviceCardReaders final : public DeskCardReaders
{
public:
    bool readIdCard(QString&, QString& error) override
    {
        error = QStringLiteral("未连接设备");
        return false;
    }
    bool readIcCard(QString&, QString& error) override
    {
        error = QStringLiteral("未连接设备");
        return false;
    }
};

// The identity card and IC card devices of the reader records module.
class DeviceCardReaders final : public DeskCardReaders
{
public:
    bool readIdCard(QString& idNumber, QString& error) override;
    bool readIcCard(QString& cardNumber, QString& error) override;
};

// The readers of the run: the devices unless others are installed.
DeskCardReaders& deskCardReaders();
// Installs `readers` (not owned; nullptr restores the devices), returns the previous.
DeskCardReaders* setDeskCardReaders(DeskCardReaders* readers);

} // namespace dedizo
