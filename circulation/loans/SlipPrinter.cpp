/*
 * Stores the workstation's receipt printer settings and sends ESC/POS bytes to that printer.
 * Settings load from and save to ConfigManager, and the printer kind is kept under its name from
 * the kKinds table. sendEscPos sends the bytes according to the kind: Device writes them straight
 * to a device file, and Queue pipes them to CUPS's lp as raw data. System and None are refused
 * here, because a System printer is drawn through Qt by the caller.
 */
#include "circulation/loans/SlipPrinter.h"

#include "core/ConfigManager.h"

#include <QFile>
#include <QProcess>

namespace dedizo {

namespace {

// Each kind appears once, so the names convert both ways without ambiguity.
const struct
{
    SlipPrinterSettings::Kind kind;
    const char* name;
} kKinds[] = {
    {SlipPrinterSettings::Kind::None, "None"},
    {SlipPrinterSettings::Kind::Device, "Device"},
    {SlipPrinterSettings::Kind::Queue, "Queue"},
    {SlipPrinterSettings::Kind::System, "System"},
};

bool writeDevice(const QByteArray& bytes, const QString& path, QString* error)
{
    QFile device(path);
    // The device is opened for appending so that it is not truncated. Unbuffered makes the bytes
    // go out on the write itself.
    if (!device.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) ||
        device.write(bytes) != bytes.size()) {
        *error = QStringLiteral("无法写入小票打印机 %1：%2").arg(path, device.errorString());
        return false;
    }
    device.close();
    return true;
}

bool sendToQueue(const QByteArray& bytes, const QString& queue, QString* error)
{
    QProcess lp;
    QStringList args{QStringLiteral("-o"), QStringLiteral("raw")};
    // Without a queue, -d is left out and lp sends the job to its default destination.
    if (!queue.isEmpty())
        args = QStringList{QStringLiteral("-d"), queue} + args;
    lp.start(QStringLiteral("lp"), args);
    if (!lp.waitForStarted(5000)) {
        *error = QStringLiteral("无法启动 lp（CUPS）：%1").arg(lp.errorString());
        return false;
    }
    // The whole slip goes to lp's standard input. Closing the channel is what lets lp see the end
    // of the job and finish.
    lp.write(bytes);
    lp.closeWriteChannel();
    // lp gets 30 seconds to accept the job. A timeout, a crash or a non-zero exit all report lp's
    // standard error as the reason.
    if (!lp.waitForFinished(30000) || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        *error = QStringLiteral("打印队列 %1 未接受小票：%2")
                     .arg(queue, QString::fromLocal8Bit(lp.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

} // namespace

QString SlipPrinterSettings::kindName(Kind kind)
{
    for (const auto& k : kKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    return QStringLiteral("None");
}

SlipPrinterSettings::Kind SlipPrinterSettings::kindFromName(const QString& name)
{
    for (const auto& k : kKinds)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.kind;
    return Kind::None;
}

SlipPrinterSettings SlipPrinterSettings::load(const ConfigManager& config)
{
    SlipPrinterSettings s;
    s.kind = kindFromName(config.text(Setting::SlipPrinterKind));
    s.target = config.text(Setting::SlipPrinterTarget);
    // The clamp keeps a hand-edited value within 16 to 96 columns, so a value of 200 reads as 96
    // and 0 reads as 16.
    s.columns = qBound(16, config.number(Setting::SlipPrinterColumns), 96);
    s.automatic = config.flag(Setting::SlipAutomatic);
    return s;
}

void SlipPrinterSettings::save(ConfigManager& config) const
{
    config.setValue(Setting::SlipPrinterKind, kindName(kind));
    config.setValue(Setting::SlipPrinterTarget, target);
    config.setValue(Setting::SlipPrinterColumns, columns);
    config.setValue(Setting::SlipAutomatic, automatic);
}

bool sendEscPos(const QByteArray& bytes, const SlipPrinterSettings& settings, QString* error)
{
    switch (settings.kind) {
    case SlipPrinterSettings::Kind::Device:
        return writeDevice(bytes, settings.target, error);
    case SlipPrinterSettings::Kind::Queue:
        return sendToQueue(bytes, settings.target, error);
    // Reached for both None and System.
    default:
        *error = QStringLiteral("小票打印机不是 ESC/POS 打印机。");
        return false;
    }
}

} // namespace dedizo
