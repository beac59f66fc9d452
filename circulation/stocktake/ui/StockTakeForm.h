#pragma once

#include "circulation/loans/ui/DeskSound.h"
#include "circulation/stocktake/StockTake.h"
#include "circulation/stocktake/StockTakeProgress.h"

#include <QDialog>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QToolBar;

namespace dedizo {

class Connection;
class StockTakeScanner;

// "书刊盘点" (function key 14): scanning the shelves into a stock-taking
// session, by keyboard and scanner alone. One input takes barcodes and shelf
// labels; each answer shows at once in its colour with its tone, and joins
// the list below. F10 takes the offer of the last answer (return a copy
// marked on loan; make a found lost copy lendable). The table on the right
// shows expected / seen / missing so far per room and shelf. The logic lives
// in StockTakeScanner and StockTakeSessions; the window owns no shared
// dataset. Esc does not close it (a scanner never sends Esc); Alt+C does.
class StockTakeForm : public QDialog
{
    Q_OBJECT
public:
    explicit StockTakeForm(QWidget* parent = nullptr, Connection* connection = nullptr);
    ~StockTakeForm() override;

    int currentSession() const;
    void selectSession(int id);
    const ScanAnswer& lastAnswer() const { return m_last; }
    // What Enter in the input does.
    void scanText(const QString& text);

    static QString colourOf(ScanVerdict verdict);
    // The new session's question for the copy states in scope.
    static QString statesPrompt();
    static DeskSound::Tone toneOf(ScanVerdict verdict);

    QToolBar* ToolBar = nullptr;
    QAction* ActionNew = nullptr;
    QAction* ActionClose = nullptr;
    QAction* ActionReopen = nullptr;
    QAction* ActionImport = nullptr;
    QAction* ActionReport = nullptr;
    QAction* ActionOffer = nullptr;
    QAction* ActionRefresh = nullptr;
    QAction* ActionExit = nullptr;
    QComboBox* CboSession = nullptr;
    QLineEdit* EditScan = nullptr;
    QLabel* LblScope = nullptr;
    QLabel* LblShelf = nullptr;
    QLabel* LblAnswer = nullptr;
    QLabel* LblDetail = nullptr;
    QLabel* LblOffer = nullptr;
    QLabel* LblTotals = nullptr;
    QTableWidget* GridProgress = nullptr;
    QListWidget* ListAnswers = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildActions();
    void loadSessions(int select);
    void sessionChosen();
    void showAnswer(const ScanAnswer& answer);
    void countAnswer(const ScanAnswer& answer);
    void showProgress();
    void refreshProgress();
    void takeOffer();
    void newSession();
    void closeSession();
    void reopenSession();
    void importCollectorFile();
    void openReport();
    void enableActions();

    Connection& m_conn;
    std::unique_ptr<StockTakeScanner> m_scanner;
    QList<ShelfProgress> m_progress;
    ScanAnswer m_last;
};

} // namespace dedizo
