#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace dedizo::test {

// The real dedizo-catalogd on a free loopback port, for as long as the object lives.
class CatalogdProcess
{
public:
    // Starts the service with the arguments (a free port is added); 0 when it did not come up.
    quint16 start(const QStringList& arguments)
    {
        m_process.setProgram(QStringLiteral(DEDIZO_CATALOGD));
        m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                           QStringLiteral("--listen"), QStringLiteral("127.0.0.1")} +
                               arguments);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return 0;
        static const QRegularExpression listening(QStringLiteral("listening on port (\\d+)"));
        QByteArray out;
        while (m_process.waitForReadyRead(30000)) {
            out += m_process.readAllStandardOutput();
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                m_port = quint16(m.captured(1).toUInt());
                return m_port;
            }
        }
        qWarning() << "dedizo-catalogd did not start:" << out << m_process.readAllStandardError();
        return 0;
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    QByteArray errors() { return m_process.readAllStandardError(); }
    // What the service printed since the last call, waiting up to a second for `expected`.
    QByteArray output(const QByteArray& expected)
    {
        m_output += m_process.readAllStandardOutput();
        for (int i = 0; i < 20 && !m_output.contains(expected); ++i) {
            m_process.waitForReadyRead(50);
            m_output += m_process.readAllStandardOutput();
        }
        return std::exchange(m_output, {});
    }
    ~CatalogdProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_output;
};

inline QString bnuFixture()
{
    return QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/bnu_cnmarc.gbk.iso");
}

} // namespace dedizo::test
