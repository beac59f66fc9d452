// The real dedizo-catalogd answering a title search of about 60 kB on loopback: on one
// kept-alive connection (wrk, curl reusing its connection) beside a new connection for each
// search (ab, HTTP/1.0), the anchor the kept-alive figure must reach. Each figure is the
// median time of one search in one run, with the service's processor time per search; every
// run of every client is bounded in time.
//   DEDIZO_BENCH_RUNS=n (default 3), DEDIZO_BENCH_CATALOGD=path (another build of the service)
#include "bench/support/BenchFigures.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using dedizo::bench::Figures;

namespace {

// Processor time of a process so far, in milliseconds.
double processorMs(qint64 pid)
{
    // Reads /proc/<pid>/stat and splits after the last ')', since the command name may contain
    // spaces. Counted from the state field, indexes 11 and 12 are utime and stime. Clock ticks are
    // turned into milliseconds. An unreadable file gives 0.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble(); // utime, stime
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Runs a client to its end (at most 30 s); its standard output, empty when it failed or hung.
QByteArray runClient(const QString& program, const QStringList& arguments, bool* hung = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    // A client still running after 30 s is killed and gives empty output; *hung then tells a hang
    // from a plain failure.
    const bool finished = p.waitForFinished(30000);
    if (hung)
        *hung = !finished;
    if (!finished) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput();
}

// A figure in milliseconds from a client's output: the number after `label`, in ms or us.
double figureMs(const QByteArray& out, const QString& pattern)
{
    // Group 1 is the number and group 2 its unit. A pattern ending in "()" matches an empty unit,
    // which leaves the number as it is. wrk's "50% 812.00us" gives 0.812. With no match the result
    // is -1.
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(QString::fromUtf8(out));
    if (!m.hasMatch())
        return -1;
    const double v = m.captured(1).toDouble();
    const QString unit = m.lastCapturedIndex() >= 2 ? m.captured(2) : QStringLiteral("ms");
    return unit == QLatin1String("us") ? v / 1000 : unit == QLatin1String("s") ? v * 1000 : v;
}

void print(const char* what, const Figures& wall, const Figures& cpu)
{
    std::printf("  %-52s median %8.3f ms (min %8.3f)  service processor %6.3f ms/search\n", what,
                wall.median(), wall.min(), cpu.median());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS") > 0
                                     ? qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS")
                                     : 3);
    // Runs the service built with this bench unless DEDIZO_BENCH_CATALOGD names another.
    const QString service = dedizo::bench::envText("DEDIZO_BENCH_CATALOGD", QStringLiteral(DEDIZO_CATALOGD));
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    const QString ab = QStandardPaths::findExecutable(QStringLiteral("ab"));
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    // curl is required; wrk and ab are optional and each is skipped when not found.
    if (curl.isEmpty()) {
        std::printf("bench_catalogd_http: curl is needed\n");
        return 1;
    }

    // 1,700 real records: the fixture of ten, 170 times; one title then has 170 records.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("catalog.iso"));
    {
        QFile in(QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/bnu_cnmarc.gbk.iso"));
        QFile out(path);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            qFatal("cannot prepare %s", qPrintable(path));
        const QByteArray records = in.readAll();
        // Ten records copied 170 times give 1700 records, 170 of them per title.
        for (int i = 0; i < 170; ++i)
            out.write(records);
    }
    QProcess catalogd;
    catalogd.start(service, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"),
                             QStringLiteral("127.0.0.1"), QStringLiteral("--load"), path});
    QByteArray started;
    static const QRegularExpression listening(QStringLiteral("listening on port (\\d+)"));
    QRegularExpressionMatch m;
    // Gathers the service's output until "listening on port N" appears. It stops when no output
    // arrives within 30 s.
    while (!(m = listening.match(QString::fromUtf8(started))).hasMatch() && catalogd.waitForReadyRead(30000))
        started += catalogd.readAllStandardOutput();
    if (!m.hasMatch())
        qFatal("%s did not start", qPrintable(service));
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(m.captured(1));
    const QString url = base + QStringLiteral("resources?field=1&value=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("'96中国发展报告")));

    // -si keeps the response headers, where the session cookie is found as hex digits.
    const QByteArray login =
        runClient(curl, {QStringLiteral("-si"), QStringLiteral("-d"), QStringLiteral("key=bench&data=x"),
                         base + QStringLiteral("login")});
    const QRegularExpressionMatch c =
        QRegularExpression(QStringLiteral("DEDIZOSESSION=([0-9a-f]+)")).match(QString::fromLatin1(login));
    if (!c.hasMatch())
        qFatal("no session: %s", login.constData());
    const QString cookie = QStringLiteral("DEDIZOSESSION=") + c.captured(1);
    // One search, made only to print the size of its answer.
    const QByteArray size =
        runClient(curl, {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                         QStringLiteral("-w"), QStringLiteral("%{size_download}"), QStringLiteral("-H"),
                         QStringLiteral("Cookie: ") + cookie, url});
    std::printf("bench_catalogd_http: %s, title search answering %s bytes, %d runs\n", qPrintable(service),
                size.constData(), runs);
    std::fflush(stdout);

    Figures curlWall, curlCpu, wrkWall, wrkCpu, abWall, abCpu;
    const qint64 pid = catalogd.processId();
    for (int run = 0; run < runs; ++run) {
        // curl: 50 searches on one connection (the first, which connects, is left out).
        QStringList args{QStringLiteral("-s"), QStringLiteral("-H"), QStringLiteral("Cookie: ") + cookie,
                         QStringLiteral("-m"), QStringLiteral("20")};
        for (int i = 0; i < 51; ++i)
            args << QStringLiteral("-o") << QStringLiteral("/dev/null") << QStringLiteral("-w")
                 << QStringLiteral("%{time_total}\\n") << url;
        double cpu = processorMs(pid);
        QList<double> times;
        const QList<QByteArray> lines = runClient(curl, args).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (!lines[i].isEmpty())
                times << lines[i].toDouble() * 1000;
        }
        std::sort(times.begin(), times.end());
        curlWall.ms << (times.isEmpty() ? -1 : times[times.size() / 2]);
        // The service's processor time over all 51 searches, the first one included.
        curlCpu.ms << (processorMs(pid) - cpu) / 51;
        std::printf("run %d: curl kept-alive median %.3f ms\n", run + 1, curlWall.ms.last());
        std::fflush(stdout);

        if (!wrk.isEmpty()) {
            cpu = processorMs(pid);
            // One thread and one connection for 2 s. The processor time per search divides by the
            // searches made, requests per second times 2: 1000 per second gives 2000 searches.
            const QByteArray out = runClient(
                wrk, {QStringLiteral("-t1"), QStringLiteral("-c1"), QStringLiteral("-d2s"),
                      QStringLiteral("--timeout"), QStringLiteral("5s"), QStringLiteral("--latency"),
                      QStringLiteral("-H"), QStringLiteral("Cookie: ") + cookie, url});
            const double perSecond = figureMs(out, QStringLiteral("Requests/sec:\\s+([0-9.]+)()"));
            wrkWall.ms << figureMs(out, QStringLiteral("\\s50%\\s+([0-9.]+)(us|ms|s)"));
            wrkCpu.ms << (perSecond > 0 ? (processorMs(pid) - cpu) / (perSecond * 2) : -1);
            std::printf("run %d: wrk kept-alive median %.3f ms (%.0f searches/s)\n", run + 1,
                        wrkWall.ms.last(), perSecond);
            std::fflush(stdout);
        }
        if (!ab.isEmpty()) {
            cpu = processorMs(pid);
            bool hung = false;
            // 200 requests, one at a time. Without -k, ab opens a new HTTP/1.0 connection for each
            // request.
            const QByteArray out =
                runClient(ab,
                          {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("200"),
                           QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-s"),
                           QStringLiteral("10"), QStringLiteral("-C"), cookie, url},
                          &hung);
            // A hang and an unmatched figure both record -1. Only the hung flag tells the two
            // apart in the message.
            abWall.ms << (hung ? -1
                               : figureMs(out, QStringLiteral("Time per request:\\s+([0-9.]+) \\[ms\\]()")));
            abCpu.ms << (processorMs(pid) - cpu) / 200;
            const QString said = hung ? QStringLiteral("HUNG (killed after 30 s)")
                                 : abWall.ms.last() < 0
                                     ? QStringLiteral("no answer within ab's 10 s time-out")
                                     : QStringLiteral("mean %1 ms").arg(abWall.ms.last());
            std::printf("run %d: ab new connection each: %s\n", run + 1, qPrintable(said));
            std::fflush(stdout);
        }
    }
    std::printf("summary:\n");
    print("curl, one kept-alive connection (goal median <= 2 ms)", curlWall, curlCpu);
    if (!wrk.isEmpty())
        print("wrk -c1, one kept-alive connection", wrkWall, wrkCpu);
    if (!ab.isEmpty())
        print("anchor: ab, a new HTTP/1.0 connection per search (mean)", abWall, abCpu);
    // Stops the service, waiting at most 5 s for it to end.
    catalogd.terminate();
    catalogd.waitForFinished(5000);
    return 0;
}
