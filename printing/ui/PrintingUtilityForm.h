#pragma once

#include "printing/LabelTemplate.h"
#include "printing/utility/PrintingUtility.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace dedizo {
class FatherForm;
}

namespace dedizo::printing {

class LabelPreview;

// "书刊条码打印" / "书刊书标打印" / "读者证卡打印": chooses what to print (rows of
// the list it was opened over, typed lines or a generated series), the
// template, shows the labels live on the right and prints them or writes a PDF.
class PrintingUtilityForm : public QDialog
{
    Q_OBJECT
public:
    explicit PrintingUtilityForm(QWidget* parent = nullptr);
    ~PrintingUtilityForm() override;

    // Opens the window over `gridView` (may be null: only typed and generated
    // records then) and runs it modally.
    static int ShowPrintingUtility(PrintingUtility utility, FatherForm* gridView,
                                   PrintingDataSource defaultDataSource, QWidget* parent = nullptr);
    // The default source for a list whose grid has `selected` rows selected.
    static PrintingDataSource defaultSourceFor(PrintingUtility utility, FatherForm* gridView);

    // The print dialog: gets the printer set up for the template and returns
    // true to print. Tests install one that prints to a file.
    using PrintDialogRunner = std::function<bool(QPrinter& printer, QWidget* parent)>;
    static void setPrintDialogRunner(PrintDialogRunner runner);

    // Sets the three fields and initialises the window (caption, counts,
    // default source, template list, preview).
    void setup(PrintingUtility utility, FatherForm* gridView, PrintingDataSource defaultDataSource);
    // The folder of the template files (the data folder's Reports/ unless set).
    void setReportsDir(const QString& dir);
    const QString& reportsDir() const { return m_reportsDir; }

    PrintingDataSource dataSource() const;
    void setDataSource(PrintingDataSource source);
    const PrintingTemplate* currentTemplate() const;
    // The records the source gives now for template t; false with error when
    // the input is unusable.
    bool prepareData(const LabelTemplate& t, QList<PrintRecord>& records, QString* error) const;
    // What the last preview rendered.
    const QList<PrintRecord>& previewRecords() const { return m_records; }
    const LabelTemplate& previewTemplate() const { return m_template; }
    const RenderContext& renderContext() const { return m_ctx; }

    // Public actions (the buttons).
    void preview();
    bool print();
    bool exportPdf(const QString& fileName = QString());
    void design();
    void restoreDefaultTemplate();

    // --- window state ---
    PrintingUtility FUtility = PrintingUtility::BookBarCode;
    FatherForm* FGridView = nullptr;
    PrintingDataSource FDefaultDataSource = PrintingDataSource::CurrentQuery;
    int FCurrentBookmark = -1; // the grid's current row at opening
    QList<PrintingTemplate> FTemplates;
    QList<QWidget*> FCustomDataSourcePanels; // barcode series, label series, text

    // --- controls ---
    QGroupBox* RGDataSource = nullptr; // "数据来源"
    QList<QRadioButton*> RBDataSource; // in the order of PrintingDataSource
    QGroupBox* PanelBarCode = nullptr; // "自定义条码"
    QLineEdit* EditPrefix = nullptr;
    QLineEdit* EditStart = nullptr;
    QLineEdit* EditStep = nullptr;
    QLineEdit* EditSuffix = nullptr;
    QSpinBox* SpinCount = nullptr;
    QGroupBox* PanelBookLabel = nullptr; // "自定义书标"
    QLineEdit* EditPrefix1 = nullptr;
    QLineEdit* EditStart1 = nullptr;
    QLineEdit* EditStep1 = nullptr;
    QLineEdit* EditSuffix1 = nullptr;
    QLineEdit* EditPrefix2 = nullptr;
    QLineEdit* EditStart2 = nullptr;
    QLineEdit* EditStep2 = nullptr;
    QLineEdit* EditSuffix2 = nullptr;
    QSpinBox* SpinLabelCount = nullptr;
    QGroupBox* PanelText = nullptr; // "文本内容"
    QPlainTextEdit* MemoText = nullptr;
    QLabel* LblLineCount = nullptr;
    QPushButton* BtnLoadText = nullptr;
    QListWidget* ListTemplates = nullptr;
    QSpinBox* SpinStartPosition = nullptr;
    QLabel* LblInputError = nullptr;
    QPushButton* BtnPreview = nullptr;
    QPushButton* BtnPrint = nullptr;
    QPushButton* BtnExportPdf = nullptr;
    QPushButton* BtnDesign = nullptr;
    QPushButton* BtnRestore = nullptr;
    QPushButton* BtnClose = nullptr;
    LabelPreview* Preview = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dataSourceChanged();
    void templateChanged();
    void schedulePreview();
    void updateLineCount();
    void loadText();
    bool loadTemplate(LabelTemplate& t, QString* error) const;
    bool renderedRun(QString* error); // preview state up to date for printing
    QString recordCount(PrintingDataSource source) const;

    QString m_reportsDir;
    QButtonGroup* m_sourceGroup = nullptr;
    QTimer* m_previewTimer = nullptr;
    LabelTemplate m_template;
    QList<PrintRecord> m_records;
    RenderContext m_ctx;
    bool m_previewValid = false;
    bool m_initialising = false;
};

} // namespace dedizo::printing
