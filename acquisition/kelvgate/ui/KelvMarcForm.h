#pragma once

#include "acquisition/marc/Resource.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace dedizo {

// "书目检索": the records the online catalogue service found, one row each; a double
// click, Enter or a click on a row's "下载" link takes the row.
class KelvMarcForm : public QDialog
{
    Q_OBJECT
public:
    enum Column
    {
        ColIndex,
        ColTitle,
        ColType,
        ColResponsibility,
        ColPublication,
        ColPrice,
        ColClass,
        ColDownload,
        ColumnCount
    };

    explicit KelvMarcForm(QWidget* parent = nullptr);

    // Replaces the rows, selects the first and says how many there are.
    void setResources(const QList<Resource>& resources);
    // The position in the list given to setResources of the row taken, -1 before one is.
    int chosenIndex() const { return m_chosen; }

    QLabel* Banner = nullptr;
    QTableWidget* Grid = nullptr;
    QLabel* LblStatus = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take(int row);

    int m_chosen = -1;
};

// Makes the online catalogue service the book editor's source for standard-number searches,
// with the wait cursor and this window for choosing among several records.
void installKelvGate();
// installKelvGate (the program's start).
void registerKelvGateWindows();
// A few records for the window's pictures.
QList<Resource> KelvMarcSampleResources();

} // namespace dedizo
