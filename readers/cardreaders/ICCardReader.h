#pragma once

#include <QString>
#include <memory>

namespace dedizo {

class DeviceLibrary;

// TICCardReader: an IC/RFID card reader that reads the number of a library
// card. GetCardNo returns the number as unsigned decimal text, or an empty
// text with errorText() "<device text>(<code>)", e.g. "没有卡片(128)".
// The device is closed in every case.
class ICCardReader
{
public:
    virtual ~ICCardReader() = default;
    virtual QString GetCardNo(int portNum, int baudRate) = 0;
    const QString& errorText() const { return m_error; }

    // The reader class chosen by Config.ini [ICCardReader] Type: 0 DDS, 1 VTS;
    // nullptr for any other type.
    static std::unique_ptr<ICCardReader> create(int type);

protected:
    QString m_error;
};

// TDDSReader: the DDS reader ("DDSReader" library, Config.ini [ICCardReader] DDSLibrary).
// InitReader and RequestCard answer greater than 0 for success, else an error code.
class DDSReader : public ICCardReader
{
public:
    QString GetCardNo(int portNum, int baudRate) override;
    static QString codeText(int code);
    static DeviceLibrary& library();
};

// TVTSReader: the RFID reader ("RFIDCARD" library, Config.ini [ICCardReader] VTSLibrary).
// OpenConnect and ReadCardID answer 0 for success, else an error code.
class VTSReader : public ICCardReader
{
public:
    QString GetCardNo(int portNum, int baudRate) override;
    static QString codeText(int code);
    static DeviceLibrary& library();
};

// The card number as the system writes it: the 32 bits taken as unsigned, in decimal.
QString cardNumberText(qint32 raw);

} // namespace dedizo
