#pragma once

#include <QString>
#include <QStringList>

namespace dedizo {

// A barcode split around its last run of decimal digits, so consecutive
// barcodes can be generated from a start barcode: A0998B gives A, 0998, B.
struct BarCode
{
    QString Prefix; // everything before the last digit run
    QString Digits; // the last digit run, leading zeros kept
    QString Suffix; // everything after it

    // Splits `text`; false when it has no digit at all (nothing to count up).
    static bool Parse(const QString& text, BarCode& barCode);
    // Prefix + (Digits + value, zero-padded to at least the width of Digits) + Suffix.
    // Throws BarCodeError when the digit run or the sum does not fit a signed 64-bit number.
    QString Inc(qint64 value) const;
};

class BarCodeError : public std::exception
{
public:
    explicit BarCodeError(QString message) : m_message(std::move(message)) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return "barcode out of range"; }

private:
    QString m_message;
};

// The series of `count` barcodes from `start` (Inc with 0 … count-1): empty
// when `start` has no digits. Throws BarCodeError for a run that does not fit.
QStringList BarCodeSeries(const QString& start, int count);

} // namespace dedizo
