// Loads a 100,000-row workbook into the import window (grid model and view,
// shown and scrolled to the end) and times it next to the raw read of the same
// file by its import source, run alternately; prints the process's memory.
#include "bench/import/BenchWorkbook.h"
#include "bench/support/BenchFigures.h"
#include "core/Prompts.h"
#include "import/ImportSourceExcel.h"
#include "import/ui/ImportForm.h"
#include "import/ui/ImportGridModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace dedizo;

namespace {

// The same count is written to the workbook and then checked against the loaded model to set the
// exit status.
constexpr int kRows = 100000;

// Quiet prompts: the window's "共读取数据记录" box is answered at once.
class SilentPrompts final : public Prompts
{
public:
    // Each prompt is answered without showing anything. Confirmations succeed, text and date
    // inputs report a cancel, and file pickers return an empty name.
    void message(Icon, const QString&) override {}
    bool confirm(const QString&) override { return true; }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    bool inputDate(const QString&, QDate&) override { return false; }
    QString openFileName(const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingFolder(const QString&) override { return {}; }
};

long peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives the process's peak resident
    // size in MB.
    return usage.ru_maxrss / 1024;
}

long currentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    // The second field of statm is the count of resident pages, taken here as 4 KiB each. A
    // missing file or field yields 0.
    return parts.size() > 1 ? parts[1].toLong() * 4 / 1024 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform when none is set, so the window can be shown without a
    // display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    SilentPrompts silent;
    setPrompts(&silent);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));
    bench::writeWorkbook(path, kRows);
    const int runs = qMax(1, qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS") > 0
                                 ? qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS")
                                 : 3);
    const long startMb = currentMb();

    bench::Figures raw, window;
    long heldMb = 0;
    int loaded = 0;
    // Each run does the raw read and then the window load, so both see the same machine state.
    // heldMb keeps the largest rise over the resident size measured before the first run.
    for (int run = 0; run < runs; ++run) {
        // Anchor: the source's own read of the same sheet.
        QElapsedTimer timer;
        timer.start();
        {
            ImportSourceExcel source;
            ImportTable table;
            if (!source.Open(path) || !source.ReadTable(source.TableNames().value(0), &table))
                qFatal("read failed: %s", qPrintable(source.errorText()));
        }
        raw.ms << timer.nsecsElapsed() / 1e6;

        ImportForm form;
        form.show();
        // Events from show() are handled before the timer restarts, so only loading, scrolling and
        // the repaint that follows are timed.
        QApplication::processEvents();
        timer.restart();
        if (!form.loadSource(ImportSourceKind::Excel, path))
            qFatal("window load failed");
        form.DataGrid->scrollToBottom();
        QApplication::processEvents();
        window.ms << timer.nsecsElapsed() / 1e6;
        loaded = form.model()->dataRowCount();
        heldMb = qMax(heldMb, currentMb() - startMb);
    }
    std::printf("bench_importform: %d rows x 8 columns, %d runs\n", loaded, runs);
    std::printf("  anchor: ImportSourceExcel read  min %7.0f ms  median %7.0f ms\n", raw.min(), raw.median());
    std::printf(
        "  import window load + show       min %7.0f ms  median %7.0f ms  (%.2fx anchor; goal <= 10000 ms)\n",
        window.min(), window.median(), raw.min() > 0 ? window.min() / raw.min() : 0.0);
    std::printf("  memory held by the loaded window %ld MB; process peak %ld MB (goal < 300 MB)\n", heldMb,
                peakMb());
    setPrompts(nullptr);
    // Exit status 1 means the window's model did not end up holding all kRows rows.
    return loaded == kRows ? 0 : 1;
}
