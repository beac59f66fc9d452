#pragma once

#include <QByteArray>
#include <QString>

namespace dedizo {

class ConfigManager;

// Where the desk's slips go and when: the workstation's receipt printer
// (Config.ini [SlipPrinter]).
struct SlipPrinterSettings
{
    enum class Kind
    {
        None,   // no slips
        Device, // ESC/POS written to a device file (/dev/usb/lp0)
        Queue,  // ESC/POS sent to a CUPS queue as raw data (lp -d QUEUE -o raw)
        System, // any printer of the system, drawn through Qt
    };
    Kind kind = Kind::None;
    QString target = QStringLiteral("/dev/usb/lp0"); // device, queue or printer name
    int columns = 32;                                // characters a line
    bool automatic = false;                          // a slip for the last reader when the next one comes

    bool escPos() const { return kind == Kind::Device || kind == Kind::Queue; }

    static SlipPrinterSettings load(const ConfigManager& config);
    void save(ConfigManager& config) const;
    static QString kindName(Kind kind);
    static Kind kindFromName(const QString& name);
};

// Sends ESC/POS bytes to the settings' device or queue; false with the
// reason in `error` ("无法写入…", the message of lp).
bool sendEscPos(const QByteArray& bytes, const SlipPrinterSettings& settings, QString* error);

} // namespace dedizo
