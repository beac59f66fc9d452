#pragma once

#include "core/Connection.h"
#include "tests/circulation/loans/LoanFixture.h"
#include "tests/support/RequiredTools.h"

#include <QProcess>
#include <QString>

namespace dedizo::test {

// Pupils in classes (DeptName, or the grade in CorpName), written straight
// into a test database, and the text of the PDFs the school year writes.
class SchoolYearFixture : public LoanFixture
{
public:
    explicit SchoolYearFixture(Connection& c) : LoanFixture(c), m_c(c) {}

    int addPupil(const QString& name, const QString& cls, int cateId, const QString& card,
                 const QString& unit = QStringLiteral("实验学校"))
    {
        const int id = addReader(name, cateId, card);
        m_c.execute(QStringLiteral("UPDATE Readers_tab SET DeptName = ?, CorpName = ? WHERE ReaderID = ?"),
                    {cls, unit, id});
        return id;
    }
    // `count` pupils of one class, cards PREFIX001...
    QList<int> addClass(const QString& cls, int count, int cateId, const QString& prefix,
                        const QString& unit = QStringLiteral("实验学校"))
    {
        QList<int> ids;
        for (int i = 1; i <= count; ++i)
            ids << addPupil(QStringLiteral("%1%2号").arg(prefix).arg(i), cls, cateId,
                            QStringLiteral("%1%2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')), unit);
        return ids;
    }
    QString classOf(int readerId)
    {
        return value(QStringLiteral("SELECT DeptName FROM Readers_tab WHERE ReaderID = %1").arg(readerId))
            .toString();
    }
    QString unitOf(int readerId)
    {
        return value(QStringLiteral("SELECT CorpName FROM Readers_tab WHERE ReaderID = %1").arg(readerId))
            .toString();
    }
    int categoryOf(int readerId)
    {
        return value(QStringLiteral("SELECT ReaderCateID FROM Readers_tab WHERE ReaderID = %1").arg(readerId))
            .toInt();
    }
    // A title with one copy lent to the reader, due on `due`.
    int lend(int readerId, const QString& title, const QString& barcode, const QDate& due)
    {
        const int copy = addCopy(addTitle(title), barcode);
        return addLoanRow(copy, readerId, due.addDays(-30), due);
    }

private:
    Connection& m_c;
};

// The text pdftotext reads from a PDF (empty when it cannot).
inline QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace dedizo::test
