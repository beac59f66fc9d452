/*
 * Shows the records found by the online catalogue service in a dialog, one row each, and returns
 * the list position of the row the user takes. setResources fills the grid and resets the choice.
 * A double click, a click on a row's download cell, or Return/Enter in the grid calls take, which
 * reads the hidden index column and accepts the dialog. OnlineSource connects the shared
 * kelvGate() client to a wait cursor and to one dialog kept for the run, and installKelvGate
 * registers it as the editor's online source.
 */
#include "acquisition/kelvgate/ui/KelvMarcForm.h"

#include "acquisition/catalog/CatalogSearch.h"
#include "acquisition/kelvgate/KelvGate.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// The cell gets the cut text, so its tooltip shows no more than length characters either.
QString cut(const QString& text, qsizetype length)
{
    return text.size() > length ? text.left(length) : text;
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Selectable and enabled but not editable; only texts over 20 characters get a tooltip.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setToolTip(text.size() > 20 ? text : QString());
    return item;
}

} // namespace

KelvMarcForm::KelvMarcForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KelvMarcForm"));
    setWindowTitle(QStringLiteral("书目检索"));
    resize(900, 460);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    Banner = new QLabel(QStringLiteral("  在线书目服务检索结果"), this);
    Banner->setMinimumHeight(48);
    Banner->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 16pt; font-weight: bold;"
                                         " background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                         " stop:0 #1f5f9f, stop:1 #6fa8dc); }"));
    v->addWidget(Banner);

    Grid = new QTableWidget(0, ColumnCount, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("Index"), QStringLiteral("资源名称"),
                                     QStringLiteral("资源类型"), QStringLiteral("责任者"),
                                     QStringLiteral("出版信息"), QStringLiteral("价格"),
                                     QStringLiteral("中图分类号"), QStringLiteral("下载")});
    // The hidden column holds each row's position in the list given to setResources, and take
    // reads it back.
    Grid->setColumnHidden(ColIndex, true);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid instead of moving between its cells.
    Grid->setTabKeyNavigation(false);
    Grid->verticalHeader()->hide();
    Grid->setWordWrap(false);
    QHeaderView* header = Grid->horizontalHeader();
    // The texts share the width; the short columns take what their contents need.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(ColPrice, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ColClass, QHeaderView::ResizeToContents);
    // Type and download get a fixed width of 72 pixels, overriding the stretch mode set above.
    for (int fixed : {int(ColType), int(ColDownload)}) {
        header->setSectionResizeMode(fixed, QHeaderView::Fixed);
        Grid->setColumnWidth(fixed, 72);
    }
    // Lets Return and Enter in the grid take the current row (see eventFilter).
    Grid->installEventFilter(this);
    v->addWidget(Grid, 1);

    LblStatus = new QLabel(this);
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    LblStatus->setMinimumHeight(24);
    LblStatus->setFrameShape(QFrame::StyledPanel);
    v->addWidget(LblStatus);

    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { take(row); });
    // A single click takes a row only on its 下载 cell; anywhere else it only selects.
    connect(Grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == ColDownload)
            take(row);
    });
}

void KelvMarcForm::setResources(const QList<Resource>& resources)
{
    // Reset first, so a dialog shown again never reports the row taken last time.
    m_chosen = -1;
    Grid->clearSelection();
    // Emptying the grid first drops every old item, so no row keeps a cell from the previous list.
    Grid->setRowCount(0);
    Grid->setRowCount(int(resources.size()));
    QFont link = Grid->font();
    link.setUnderline(true);
    for (int row = 0; row < resources.size(); ++row) {
        const Resource& r = resources.at(row);
        Grid->setItem(row, ColIndex, cell(QString::number(row)));
        Grid->setItem(row, ColTitle, cell(cut(r.title, 600)));
        Grid->setItem(row, ColType, cell(r.resourceType));
        Grid->setItem(row, ColResponsibility, cell(cut(r.responsibility, 100)));
        // Publisher, date and place share one cell, cut to 60 characters; an empty part leaves an
        // extra space inside.
        const QString publication =
            QStringList{r.publisher, r.publicationDate, r.publicationPlace}.join(QLatin1Char(' ')).trimmed();
        Grid->setItem(row, ColPublication, cell(cut(publication, 60)));
        QTableWidgetItem* price = cell(r.price.toString());
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Grid->setItem(row, ColPrice, price);
        Grid->setItem(row, ColClass, cell(r.classNumber));
        QTableWidgetItem* download = cell(QStringLiteral("下载"));
        download->setTextAlignment(Qt::AlignCenter);
        download->setFont(link);
        download->setForeground(QColor(0x1f, 0x5f, 0xcf));
        Grid->setItem(row, ColDownload, download);
    }
    if (!resources.isEmpty()) {
        // Selecting the first row lets Enter take it right away.
        Grid->setCurrentCell(0, ColTitle);
        Grid->selectRow(0);
    }
    LblStatus->setText(
        QStringLiteral(" 共检索到 %1 条数据，选中后，鼠标双击或键盘回车可下载。").arg(resources.size()));
    Grid->setFocus();
}

void KelvMarcForm::take(int row)
{
    // An out-of-range row, such as a currentRow() of -1, is ignored and the dialog stays open.
    if (Grid->rowCount() == 0 || row < 0 || row >= Grid->rowCount())
        return;
    m_chosen = Grid->item(row, ColIndex)->text().toInt();
    accept();
}

bool KelvMarcForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            take(Grid->currentRow());
            // The key is consumed here, so the grid never receives it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// The editor's standard-number source: the client of the run, created on first use.
class OnlineSource final : public CatalogSearch
{
public:
    bool Search(SearchField field, const QString& text, Resource& resource) override
    {
        KelvGate& client = kelvGate();
        // Called with true, this sets the wait cursor; called with false, it restores it. The
        // client calls false after every request, also on failure, so the two calls stay paired.
        client.setUi({[](bool busy) {
                          if (busy)
                              QApplication::setOverrideCursor(Qt::WaitCursor);
                          else
                              QApplication::restoreOverrideCursor();
                      },
                      [](const QList<Resource>& resources) { return choose(resources); }});
        return client.Search(field, text, resource);
    }

private:
    static int choose(const QList<Resource>& resources)
    {
        // One window for the run, created on the first search with several records.
        static QPointer<KelvMarcForm> form;
        if (!form) {
            form = new KelvMarcForm(QApplication::activeWindow());
            // Deleted when the application quits; the QPointer then reads null, so a later call
            // would create a new dialog.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, &QObject::deleteLater);
        }
        form->setResources(resources);
        // Closing the window, or any other rejection, gives -1.
        return form->exec() == QDialog::Accepted ? form->chosenIndex() : -1;
    }
};

} // namespace

void installKelvGate()
{
    // Static, so the pointer handed to setCatalogSearch stays valid for the whole run.
    static OnlineSource source;
    setCatalogSearch(CatalogSource::OnlineService, &source);
}

QList<Resource> KelvMarcSampleResources()
{
    QList<Resource> out;
    const struct
    {
        const char* title;
        const char* responsibility;
        const char* isbn;
        int year;
        qint64 price;
    } rows[] = {
        {"'94中国发展报告", "叶震主编; 李强主编", "7-5037-1744-0", 1994, 68},
        {"'95中国发展报告", "国家统计局编", "7-5037-2020-4", 1995, 80},
        {"'96 中国发展报告 中国的“八五”", "张塞主编", "7-5037-2291-6", 1996, 88},
        {"'97中国发展报告", "", "7-5037-2623-7", 1997, 90},
    };
    int i = 0;
    for (const auto& row : rows) {
        Resource r;
        r.title = QString::fromUtf8(row.title);
        r.responsibility = QString::fromUtf8(row.responsibility);
        r.standardNumber = QString::fromLatin1(row.isbn);
        r.publisher = QStringLiteral("中国统计出版社");
        r.publicationDate = QString::number(row.year);
        r.publicationPlace = QStringLiteral("北京");
        r.resourceType = QStringLiteral("图书");
        // Each whole price is multiplied by 10000 for fromUnits, e.g. 68 becomes 680000.
        r.price = Currency::fromUnits(row.price * 10000);
        r.classNumber = QStringLiteral("F124");
        r.url = QString::number(++i);
        out.append(r);
    }
    return out;
}

void registerKelvGateWindows()
{
    installKelvGate();
}

} // namespace dedizo
