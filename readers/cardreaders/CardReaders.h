#pragma once

#include <QDate>
#include <QString>
#include <functional>

namespace dedizo {

// The card devices as the windows use them (the circulation desk, the reader
// editor). Each read loads its device library at first use (see
// DeviceLibrary); no read ever throws: a failure returns false / an empty
// number and keeps its text for the window's red status panel.
//
// Config.ini (read afresh on every read):
//   [IDCardReader] PortNum=1001, AutoRead=false, Library=libtermb.so, Encoding=GBK
//   [ICCardReader] Type=0 (0 DDS, 1 VTS), BaudRate=57600, PortNum=1, AutoRead=false,
//                  DDSLibrary=libDDSReader.so, VTSLibrary=libRFIDCARD.so

// The result of the last successful identity card read.
struct IDCardInfo
{
    QString name;
    QString sexText;      // "男" or "女"
    QString birthdayText; // yyyyMMdd
    QString idCode;       // the first 18 characters of the number
    QString address;
    QString photoPath; // "zp.bmp" in the program's folder, written by the device library

    // The first character of the trimmed sex text is "男".
    bool isMale() const { return sexText.trimmed().startsWith(QStringLiteral("男")); }
    // Year, month and day from characters 1-4, 5-6 and 7-8; null when they make no date.
    QDate birthDate() const;
};

// Reads an identity card (library "termb"): true with LastIDCard() filled.
bool ReadIDCard();
const IDCardInfo& LastIDCard();
// "身份证阅读器：" + the last error text.
QString IDCardErrorText();

// Reads the number of an IC/RFID card: unsigned decimal text, or empty.
QString ReadICCardNo();
// "IC 卡读写器：" + the last error text.
QString ICCardErrorText();

// Whether the window should read by itself while the field is focused and empty
// ([IDCardReader] / [ICCardReader] AutoRead).
bool IDCardAutoRead();
bool ICCardAutoRead();

// The signal after a successful identity card read (3000 Hz for 500 ms on the
// original hardware); the window library installs a beep. None by default.
void setIDCardReadSignal(std::function<void()> signal);

} // namespace dedizo
