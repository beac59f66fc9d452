#pragma once

#include "bench/support/BenchDatabase.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace dedizo::bench {

// A client of the database's own API, connected once: runs statements and
// reads every cell of every row as text, as a program showing them would.
// The anchor of millisecond operations: no client start-up, no formatting.
class RawClient
{
public:
    explicit RawClient(const BenchDatabase& db)
    {
        if (db.params().kind == DbKind::File) {
            if (sqlite3_open_v2(db.params().database.toUtf8().constData(), &m_lite, SQLITE_OPEN_READWRITE,
                                nullptr) != SQLITE_OK)
                std::fprintf(stderr, "sqlite3_open_v2 failed\n");
            sqlite3_busy_timeout(m_lite, 5000);
            // The settings the program's connections take on opening.
            sqlite3_exec(m_lite, "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON", nullptr, nullptr,
                         nullptr);
        } else {
            m_pg = PQconnectdb(db.psqlConnInfo().toUtf8().constData());
            if (PQstatus(m_pg) != CONNECTION_OK)
                std::fprintf(stderr, "PQconnectdb failed: %s\n", PQerrorMessage(m_pg));
        }
    }
    ~RawClient()
    {
        if (m_lite)
            sqlite3_close(m_lite);
        if (m_pg)
            PQfinish(m_pg);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Runs one statement; the rows read (-1 on failure), the first cell of
    // the first row in `first`.
    int run(const QString& sql, QByteArray* first = nullptr)
    {
        const QByteArray text = sql.toUtf8();
        int rows = 0;
        std::size_t bytes = 0;
        if (m_lite) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(m_lite, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "anchor failed: %s\n", sqlite3_errmsg(m_lite));
                return -1;
            }
            const int columns = sqlite3_column_count(st);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                for (int i = 0; i < columns; ++i) {
                    const unsigned char* v = sqlite3_column_text(st, i);
                    bytes += std::size_t(sqlite3_column_bytes(st, i));
                    if (first && rows == 0 && i == 0)
                        *first = QByteArray(reinterpret_cast<const char*>(v));
                }
                ++rows;
            }
            if (rc != SQLITE_DONE)
                std::fprintf(stderr, "anchor failed: %s\n", sqlite3_errmsg(m_lite));
            sqlite3_finalize(st);
        } else {
            PGresult* r = PQexec(m_pg, text.constData());
            const ExecStatusType status = PQresultStatus(r);
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
                std::fprintf(stderr, "anchor failed: %s\n", PQerrorMessage(m_pg));
                PQclear(r);
                return -1;
            }
            rows = PQntuples(r);
            const int columns = PQnfields(r);
            for (int k = 0; k < rows; ++k)
                for (int i = 0; i < columns; ++i)
                    bytes += std::size_t(PQgetlength(r, k, i)) + (PQgetvalue(r, k, i) ? 0 : 1);
            if (first && rows > 0)
                *first = QByteArray(PQgetvalue(r, 0, 0));
            PQclear(r);
        }
        m_sink += bytes;
        return rows;
    }
    // The first cell of the first row as text.
    QByteArray value(const QString& sql)
    {
        QByteArray v;
        run(sql, &v);
        return v;
    }

private:
    sqlite3* m_lite = nullptr;
    PGconn* m_pg = nullptr;
    std::size_t m_sink = 0;
};

} // namespace dedizo::bench
