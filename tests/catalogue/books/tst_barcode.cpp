/*
 * Checks barcode parsing and series generation. Parse splits a barcode around its last run of
 * digits into prefix, digits and suffix, and returns false when there are no digits. BarCodeSeries
 * counts the digit run up from the start barcode. It keeps the run's width with leading zeros,
 * widens it on carry, and throws BarCodeError when the run or the sum does not fit in a signed
 * 64-bit value.
 */
#include "catalogue/books/BarCode.h"

#include <QtTest>

using namespace dedizo;

class TestBarCode : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("suffix");
        // Each row gives a barcode, whether Parse accepts it and the three parts it should yield;
        // a barcode without digits is expected to leave all three empty.
        QTest::newRow("digits only") << "000001" << true << ""
                                     << "000001"
                                     << "";
        QTest::newRow("letters around") << "A0998B" << true << "A"
                                        << "0998"
                                        << "B";
        // Earlier digits stay in the prefix: for "12-34X" only "34" is counted, so "12-" is the
        // prefix.
        QTest::newRow("last run counts") << "12-34X" << true << "12-"
                                         << "34"
                                         << "X";
        QTest::newRow("several letters after") << "B7XYZ" << true << "B"
                                               << "7"
                                               << "XYZ";
        QTest::newRow("no digits") << "ABC" << false << ""
                                   << ""
                                   << "";
        QTest::newRow("empty") << "" << false << ""
                               << ""
                               << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        BarCode b;
        // The parts are compared even when Parse fails, so a failed parse must leave them empty.
        QCOMPARE(BarCode::Parse(text, b), usable);
        QTEST(b.Prefix, "prefix");
        QTEST(b.Digits, "digits");
        QTEST(b.Suffix, "suffix");
    }

    void series_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("000001×3") << "000001" << 3 << QStringList{"000001", "000002", "000003"};
        // The digits "0998" go to 0999 and then 1000; the width of four and the letters on both
        // sides stay as they were.
        QTest::newRow("A0998B×3") << "A0998B" << 3 << QStringList{"A0998B", "A0999B", "A1000B"};
        // Past all nines the run grows by a digit instead of wrapping: 99 plus 1 is "100".
        QTest::newRow("99×2 grows") << "99" << 2 << QStringList{"99", "100"};
        QTest::newRow("12-34X×2") << "12-34X" << 2 << QStringList{"12-34X", "12-35X"};
        QTest::newRow("B-0099×2") << "B-0099" << 2 << QStringList{"B-0099", "B-0100"};
        // A start without digits yields an empty list rather than an exception.
        QTest::newRow("ABC") << "ABC" << 3 << QStringList{};
        // Nineteen digits ending at 9223372036854775807, the largest signed 64-bit value, still
        // fit.
        QTest::newRow("19 digits fit")
            << "9223372036854775806" << 2 << QStringList{"9223372036854775806", "9223372036854775807"};
    }
    void series()
    {
        QFETCH(QString, start);
        QFETCH(int, count);
        QTEST(BarCodeSeries(start, count), "expected");
    }

    void runsThatDoNotFitAreRejected_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("count");
        // Twenty digits cannot be held in 64 bits, even for a count of 1.
        QTest::newRow("20-digit run") << "B12345678901234567890" << 1;
        // The second barcode would need the largest signed 64-bit value plus one.
        QTest::newRow("sum past the largest value") << "9223372036854775807" << 2;
    }
    void runsThatDoNotFitAreRejected()
    {
        QFETCH(QString, start);
        QFETCH(int, count);
        // Passes only if a BarCodeError with a non-empty message is thrown; any other exception
        // escapes the catch.
        try {
            BarCodeSeries(start, count);
            QFAIL("accepted");
        } catch (const BarCodeError& e) {
            QVERIFY(!e.message().isEmpty());
        }
    }
};

QTEST_APPLESS_MAIN(TestBarCode)
#include "tst_barcode.moc"
