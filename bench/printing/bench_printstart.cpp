// Label printing from the command line, start-up included: `dedizo-cli print` writing 1,000
// Code 128 labels (and one label, the start-up alone) to a PDF, beside zint writing the same
// 1,000 barcodes as PNG files in one batch run. Processor time (user + system of the child)
// beside wall time; each figure is printed as soon as it is measured.
//   bench_printstart [runs]     (default 5; DEDIZO_BENCH_RUNS also sets it)
#include "bench/support/BenchFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using dedizo::bench::Figures;

namespace {

// Sums user and system time of finished, waited-for children, cumulatively. For example, 1 s plus
// 500,000 µs gives 1500 ms. The difference before and after one run isolates that child.
double childProcessorMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// The environment with a private runtime folder when there is none, else Qt warns on every start.
QProcessEnvironment environment()
{
    // Static, so one folder serves every run and lasts until the program exits.
    static const QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR"))) {
        // Owner-only access (rwx for the owner) on the runtime folder.
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    }
    return env;
}

struct Run
{
    Figures wall, processor;
};

// Runs the program `runs` times; false when a run fails.
bool measure(const QString& program, const QStringList& args, int runs, Run& out)
{
    // Each run starts a fresh process with the adjusted environment.
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setProcessEnvironment(environment());
        const double before = childProcessorMs();
        QElapsedTimer clock;
        clock.start();
        p.start(program, args);
        // Allows ten minutes per run. A crash or non-zero exit aborts the whole measurement.
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed\n", qPrintable(program));
            return false;
        }
        out.wall.ms << clock.nsecsElapsed() / 1e6;
        out.processor.ms << childProcessorMs() - before;
    }
    return true;
}

void report(const char* what, const Run& r)
{
    std::printf("  %-52s processor %7.1f ms (min %7.1f)   wall %7.1f ms (min %7.1f)\n", what,
                r.processor.median(), r.processor.min(), r.wall.median(), r.wall.min());
}

// The one-minute load average, or -1 when it cannot be read.
double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The argument overrides the environment. Any count below 3, including 0 when neither is set,
    // becomes 5.
    int runs = qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS");
    if (argc > 1)
        runs = QString::fromLocal8Bit(argv[1]).toInt();
    if (runs < 3)
        runs = 5;
    const QString zint = QStandardPaths::findExecutable(QStringLiteral("zint"));
    if (zint.isEmpty()) {
        std::fprintf(stderr, "zint is not installed (apt install zint)\n");
        return 1;
    }
    QTemporaryDir dir;
    QFile data(dir.filePath(QStringLiteral("data.txt")));
    if (!data.open(QIODevice::WriteOnly))
        return 1;
    // Writes one code per line, A000001 through A001000, as zint's batch input.
    for (int i = 1; i <= 1000; ++i)
        data.write(QStringLiteral("A%1\n").arg(i, 6, 10, QLatin1Char('0')).toLatin1());
    data.close();
    QDir().mkpath(dir.filePath(QStringLiteral("png")));
    QDir().mkpath(dir.filePath(QStringLiteral("data")));

    std::printf("== label printing from the command line, %d runs each (load average %.1f)\n", runs,
                loadAverage());
    Run anchor, thousand, one;
    if (!measure(zint,
                 {QStringLiteral("-b"), QStringLiteral("20"), QStringLiteral("--batch"), QStringLiteral("-i"),
                  data.fileName(), QStringLiteral("-o"), dir.filePath(QStringLiteral("png/~~~~~.png"))},
                 runs, anchor))
        return 1;
    report("anchor: zint --batch, 1000 Code 128 PNG files", anchor);
    const QStringList print{QStringLiteral("print"),
                            QStringLiteral("--template"),
                            QStringLiteral("BookBarCodeCDS"),
                            QStringLiteral("--corp-name"),
                            QStringLiteral("市图书馆"),
                            QStringLiteral("--data-dir"),
                            dir.filePath(QStringLiteral("data")),
                            QStringLiteral("--pdf"),
                            dir.filePath(QStringLiteral("labels.pdf")),
                            QStringLiteral("--series")};
    // The two dedizo-cli runs differ only in the last field of the series, 1000 versus 1.
    if (!measure(QStringLiteral(DEDIZO_CLI), print + QStringList{QStringLiteral("A,000001,1,1000")}, runs,
                 thousand))
        return 1;
    report("dedizo-cli print, 1000 labels to a PDF", thousand);
    if (!measure(QStringLiteral(DEDIZO_CLI), print + QStringList{QStringLiteral("A,000001,1,1")}, runs, one))
        return 1;
    report("dedizo-cli print, 1 label (the start-up)", one);
    // Compares processor time with zint's. The 0.001 floor keeps the ratio finite if zint's figure
    // is zero.
    std::printf("  1000 labels, processor time ours / zint: median %.2f, min %.2f (goal <= 1.5)\n",
                thousand.processor.median() / std::max(0.001, anchor.processor.median()),
                thousand.processor.min() / std::max(0.001, anchor.processor.min()));
    return 0;
}
