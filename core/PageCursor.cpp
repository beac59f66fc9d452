/*
 * Runs the streamed select on a separate reading connection and tracks where in the list it
 * stands. open ends any earlier stream, makes sure the reader is open, records the write serial,
 * and starts both an age clock and a single-shot expiry timer; read pulls rows through DirectRows
 * and advances the position; close clears the position and, while rows remain, asks the server to
 * cancel. stillCurrent ends the stream once a write was made through this program or its life has
 * run out. In walk mode the reader is handed to the caller and open refuses to start a stream.
 */
#include "core/PageCursor.h"

#include "core/Connection.h"
#include "core/DatabaseError.h"
#include "core/DirectRows.h"
#include "core/WriteSerial.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimer>
#include <atomic>
#include <libpq-fe.h>

namespace dedizo {

namespace {

// How long a stream's rows count as current: others' writes show in the
// pages read after it.
int g_streamLifeMs = 30000;

// Takes the libpq handle from the Qt driver, accepting only the PGconn pointer type names; nullptr
// when the database is closed or uses another driver.
PGconn* postgresConnection(const Connection& c)
{
    const QSqlDatabase db = c.database();
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

std::function<void(const QString&)>& readersObserver()
{
    // One observer shared by all cursors; ensureReader copies it onto the reader at each use, so a
    // change also reaches readers opened earlier.
    static std::function<void(const QString&)> observer;
    return observer;
}

} // namespace

PageCursor::PageCursor() = default;

void PageCursor::setStreamLife(int ms)
{
    g_streamLifeMs = ms;
}

void PageCursor::setStatementObserver(std::function<void(const QString&)> observer)
{
    readersObserver() = std::move(observer);
}

PageCursor::~PageCursor()
{
    close();
}

bool PageCursor::available(const Connection& c)
{
    // QPSQL streams a forward-only select one row a result.
    return c.kind() == DbKind::PostgreSql && !c.inTransaction();
}

bool PageCursor::ensureReader(Connection& c)
{
    // The reader is reused only for the same list connection while it is open and not lost;
    // otherwise a new one replaces it.
    if (m_reader && m_list == &c && m_reader->isOpen() && !m_reader->isLost()) {
        m_reader->setStatementObserver(readersObserver());
        return true;
    }
    // Gives each reader a distinct connection name ("dedizo-reader-1", "-2", …), even when created
    // from several threads.
    static std::atomic<int> readers{0};
    m_reader = std::make_unique<Connection>(c.params(), QStringLiteral("dedizo-reader-%1").arg(++readers));
    m_list = &c;
    QString error;
    if (!m_reader->open(&error)) {
        // With no reader kept, the next call tries to open one again.
        m_reader.reset();
        return false;
    }
    m_reader->setStatementObserver(readersObserver());
    return true;
}

bool PageCursor::open(Connection& c, const QString& statement, const QString& select,
                      const QVariantList& binds, int position)
{
    close();
    // While a walk owns the reader, no stream starts.
    if (m_walking || !ensureReader(c))
        return false;
    m_writes = WriteSerial::current();
    m_age.start();
    if (!m_expiry) {
        m_expiry = std::make_unique<QTimer>();
        m_expiry->setSingleShot(true);
        // The timer belongs to the cursor and dies with it, so the captured `this` cannot outlive
        // it.
        QObject::connect(m_expiry.get(), &QTimer::timeout, [this] { close(); });
    }
    m_expiry->start(g_streamLifeMs);
    m_query = std::make_unique<QSqlQuery>(m_reader->selectOnce(select, binds, true));
    m_statement = statement;
    m_position = position;
    return true;
}

bool PageCursor::stillCurrent()
{
    if (!m_query)
        return false;
    // Current only while the write serial is unchanged and the stream is younger than its life.
    if (WriteSerial::current() == m_writes && !m_age.hasExpired(g_streamLifeMs))
        return true;
    close();
    return false;
}

int PageCursor::read(int limit, int columns, const std::function<void(QByteArray&&)>& row)
{
    if (!m_query)
        return 0;
    int got = 0;
    try {
        got = DirectRows::readOn(*m_query, columns, limit, [&row](QByteArray&& packed) {
            row(std::move(packed));
            return true;
        });
    } catch (...) {
        close();
        throw;
    }
    // Keeps the position at the next row, so isAt matches the next page: opened at 100 and read
    // 50, it stands at 150.
    m_position += got;
    if (got < limit) {
        // Resetting first makes close skip the cancel, since the server has nothing left to send.
        m_query.reset(); // at its end: nothing left to stop
        close();
    }
    return got;
}

void PageCursor::close()
{
    m_statement.clear();
    m_position = -1;
    if (m_expiry)
        m_expiry->stop();
    if (!m_query)
        return;
    if (m_reader)
        stopSelect(*m_reader);
    m_query.reset();
}

Connection* PageCursor::walkConnection(Connection& c)
{
    close();
    return ensureReader(c) ? m_reader.get() : nullptr;
}

void PageCursor::stopSelect(Connection& reader)
{
    PGconn* pg = postgresConnection(reader);
    // Cancels only while a command is in progress on the reader.
    if (!pg || PQtransactionStatus(pg) != PQTRANS_ACTIVE)
        return;
    if (PGcancel* cancel = PQgetCancel(pg)) {
        char error[256];
        PQcancel(cancel, error, int(sizeof error)); // a failed request leaves the rest to be read away
        PQfreeCancel(cancel);
    }
}

} // namespace dedizo
