#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace dedizo {

class LoanService;
struct LoanSlip;

// The desk's loan slips: remembers the reader whose businesses were done
// last, prints that reader's slip on the slip key or, with automatic slips
// set, when the next reader comes, and writes the PDF confirmation of the
// day. The receipt printer is the workstation's (Config.ini [SlipPrinter]);
// a failure is said through Prompts and never stops the desk.
class DeskSlips
{
public:
    explicit DeskSlips(LoanService& service) : m_service(service) {}

    // A business of `readerId` was done.
    void noteBusiness(int readerId);
    // `readerId` comes to the desk: an automatic slip for the reader before.
    void readerComing(int readerId);
    int pendingReader() const { return m_pending; }

    // Prints the slip of `readerId` (the last reader when 0); false when there
    // was nothing to print or the printer failed (said).
    bool print(int readerId);
    // Asks for a file and writes the day's confirmation of `readerId` as PDF.
    bool saveConfirmation(int readerId);

    // How a system printer prints a slip (a test puts a PDF file in its place);
    // by default Qt's printer named in the settings.
    using SystemPrinter = std::function<bool(const LoanSlip& slip, const QString& printer, QString* error)>;
    static void setSystemPrinter(SystemPrinter printer);

private:
    LoanSlip slipOf(int readerId);

    LoanService& m_service;
    int m_pending = 0;
};

} // namespace dedizo
