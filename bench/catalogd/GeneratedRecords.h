#pragma once

// Many CNMARC records made from the real ones of tests/data/marc: each a
// fixture record with its ISBN replaced by a generated one of the same
// length (so the record's directory still holds).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace dedizo::bench {

inline const QString kFixture = QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/bnu_cnmarc.gbk.iso");

// The n-th generated ISBN-10, "7-1ddd-dddd-c" (13 characters like the records' own).
inline QByteArray isbn10(int n)
{
    const QByteArray d = QByteArray::number(100000000 + n).right(8);
    const QByteArray digits = "7" + d;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (10 - i) * (digits[i] - '0');
    const int check = (11 - sum % 11) % 11;
    return "7-" + d.left(4) + "-" + d.mid(4) + "-" +
           (check == 10 ? QByteArray("X") : QByteArray::number(check));
}

// The fixture's records as raw ISO 2709 and their ISBN texts.
struct Template
{
    QByteArray raw;
    QByteArray isbn;
};

inline QList<Template> templates()
{
    QFile f(kFixture);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(kFixture));
    QList<Template> out;
    for (const QByteArray& r : f.readAll().split('\x1D')) {
        if (r.size() < 30)
            continue;
        const qsizetype at = r.indexOf("\x1F"
                                       "a7-");
        if (at < 0)
            qFatal("a fixture record without an ISBN");
        out.append({r + '\x1D', r.mid(at + 2, 13)});
    }
    return out;
}

// n records, each a fixture record whose ISBN is replaced (same length, so the directory holds).
inline QByteArray isoFile(const QList<Template>& ts, int n)
{
    QByteArray file;
    file.reserve(qsizetype(n) * ts[0].raw.size());
    for (int i = 0; i < n; ++i) {
        QByteArray r = ts[i % ts.size()].raw;
        r.replace(ts[i % ts.size()].isbn, isbn10(i));
        file += r;
    }
    return file;
}

} // namespace dedizo::bench
