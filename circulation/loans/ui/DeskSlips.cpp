/*
 * Prints or saves the loan slip of the reader last served at the desk. noteBusiness records that
 * reader in m_pending. readerComing prints that reader's slip automatically when a different
 * reader arrives, or forgets it when automatic slips are off, and print and saveConfirmation also
 * act on it when given 0. Slips go either to an ESC/POS printer through sendEscPos or to a
 * replaceable system printer function. Settings are read again at each use, and every failure is
 * shown as a warning.
 */
#include "circulation/loans/ui/DeskSlips.h"

#include "circulation/loans/LoanService.h"
#include "circulation/loans/LoanSlip.h"
#include "circulation/loans/LoanSlipPdf.h"
#include "circulation/loans/SlipPrinter.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/DataModule.h"
#include "core/Prompts.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace dedizo {

namespace {

bool printOnSystemPrinter(const LoanSlip& slip, const QString& name, QString* error)
{
    // An empty printer name means the system's default printer, and each case has its own message
    // when no printer is found.
    const QPrinterInfo info =
        name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        *error = name.isEmpty() ? QStringLiteral("系统没有默认打印机。")
                                : QStringLiteral("找不到打印机：%1").arg(name);
        return false;
    }
    QPrinter printer(info);
    QTextDocument document;
    document.setHtml(loanSlipHtml(slip));
    document.print(&printer);
    return true;
}

// Read at each use, so a change in the settings window counts at once.
SlipPrinterSettings currentSettings()
{
    return SlipPrinterSettings::load(ConfigManager(AppPaths::configFile()));
}

DeskSlips::SystemPrinter& systemPrinter()
{
    // Function-local static, so a test can replace the printer for every DeskSlips and
    // setSystemPrinter can restore the default.
    static DeskSlips::SystemPrinter printer = printOnSystemPrinter;
    return printer;
}

} // namespace

void DeskSlips::setSystemPrinter(SystemPrinter printer)
{
    // Passing an empty function puts Qt's printing back.
    systemPrinter() = printer ? std::move(printer) : SystemPrinter(printOnSystemPrinter);
}

void DeskSlips::noteBusiness(int readerId)
{
    if (readerId != 0)
        m_pending = readerId;
}

void DeskSlips::readerComing(int readerId)
{
    // Nothing is pending, or the same reader has scanned again and their slip stays pending. Only
    // a different reader ends the previous reader's visit.
    if (m_pending == 0 || readerId == m_pending)
        return;
    if (currentSettings().automatic)
        print(m_pending);
    else
        m_pending = 0;
}

LoanSlip DeskSlips::slipOf(int readerId)
{
    const QDateTime now = m_service.businessDate();
    return readLoanSlip(mainConnection(), readerId, now.date(), now);
}

bool DeskSlips::print(int readerId)
{
    // An argument of 0 means the pending reader.
    const int reader = readerId ? readerId : m_pending;
    if (reader == 0) {
        ShowWarning(QStringLiteral("请先扫描读者证卡。"));
        return false;
    }
    // The pending reader is cleared before the settings check and before printing, so a failed or
    // unconfigured print is not retried when the next reader comes.
    if (reader == m_pending)
        m_pending = 0;
    const SlipPrinterSettings settings = currentSettings();
    if (settings.kind == SlipPrinterSettings::Kind::None) {
        ShowWarning(QStringLiteral("尚未设置小票打印机：请在“工具 → 小票打印机设置”中选择。"));
        return false;
    }
    const LoanSlip slip = slipOf(reader);
    QString error;
    // Device and Queue kinds get ESC/POS bytes laid out for the configured number of columns.
    // System gets the slip itself, with target as the printer name.
    const bool ok = settings.escPos() ? sendEscPos(escPosSlip(slip, settings.columns), settings, &error)
                                      : systemPrinter()(slip, settings.target, &error);
    if (!ok)
        ShowWarning(QStringLiteral("凭条未能打印：%1").arg(error));
    return ok;
}

bool DeskSlips::saveConfirmation(int readerId)
{
    // Unlike print, saving a confirmation leaves the pending reader as it is, so the automatic
    // slip still follows.
    const int reader = readerId ? readerId : m_pending;
    if (reader == 0) {
        ShowWarning(QStringLiteral("请先扫描读者证卡。"));
        return false;
    }
    const LoanSlip slip = slipOf(reader);
    const QString path =
        prompts().saveFileName(QStringLiteral("保存借阅确认单"), QStringLiteral("PDF 文件|*.pdf"),
                               QStringLiteral("借阅确认单_%1_%2.pdf")
                                   .arg(slip.cardId, slip.day.toString(QStringLiteral("yyyyMMdd"))));
    // An empty path means the file dialog was cancelled, so nothing is written and no warning is
    // shown.
    if (path.isEmpty())
        return false;
    QString error;
    if (!writeLoanSlipPdf(slip, path, &error)) {
        ShowWarning(QStringLiteral("借阅确认单未能保存：%1").arg(error));
        return false;
    }
    return true;
}

} // namespace dedizo
