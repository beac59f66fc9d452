/*
 * Edits the offset and scale stored for each printer in an ini file, and prints a test page using
 * the values currently shown. The printer box is editable, and every change to its text calls
 * loadFor, which reads that printer's stored calibration into the four spin boxes. OK writes the
 * shown values back under the trimmed printer name and closes the dialog only if the write
 * succeeded. The test-page button paints the sheet's calibration page with the same values without
 * saving them.
 */
#include "printing/designer/ui/PrinterCalibrationForm.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "core/Prompts.h"
#include "core/ui/DialogButtons.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo::printing {

// An empty iniPath falls back to AppPaths::configFile(), so callers can point the dialog at
// another file.
PrinterCalibrationForm::PrinterCalibrationForm(const SheetGeometry& sheet, QWidget* parent,
                                               const QString& iniPath)
    : QDialog(parent), m_sheet(sheet), m_iniPath(iniPath.isEmpty() ? AppPaths::configFile() : iniPath)
{
    setObjectName(QStringLiteral("PrinterCalibrationForm"));
    setWindowTitle(QStringLiteral("打印机校准"));
    auto* f = new QFormLayout;
    m_printer = new QComboBox(this);
    m_printer->setObjectName(QStringLiteral("Printer"));
    m_printer->setEditable(true);
    const QString def = QPrinterInfo::defaultPrinterName();
    m_printer->addItems(QPrinterInfo::availablePrinterNames());
    // With no installed printers the list holds only the default name, which may be empty; the
    // placeholder then shows, and an empty name leaves printing on QPrinter's default printer.
    if (m_printer->count() == 0)
        m_printer->addItem(def);
    m_printer->setCurrentText(def);
    m_printer->lineEdit()->setPlaceholderText(QStringLiteral("（默认打印机）"));
    setMinimumWidth(440);
    f->addRow(QStringLiteral("打印机(&P)："), m_printer);
    const auto box = [this](const QString& name, double min, double max, double step, const QString& suffix) {
        auto* b = new QDoubleSpinBox(this);
        b->setObjectName(name);
        b->setRange(min, max);
        // Offsets show 2 decimals with the mm suffix, while the unitless scales get 4 so that
        // steps of 0.001 stay visible, e.g. 0.995 when 200 mm on the ruler measures 201 mm.
        b->setDecimals(suffix.isEmpty() ? 4 : 2);
        b->setSingleStep(step);
        b->setSuffix(suffix);
        return b;
    };
    m_offsetX = box(QStringLiteral("OffsetX"), -50, 50, 0.1, QStringLiteral(" mm"));
    m_offsetY = box(QStringLiteral("OffsetY"), -50, 50, 0.1, QStringLiteral(" mm"));
    m_scaleX = box(QStringLiteral("ScaleX"), 0.5, 2, 0.001, QString());
    m_scaleY = box(QStringLiteral("ScaleY"), 0.5, 2, 0.001, QString());
    f->addRow(QStringLiteral("水平偏移(&X)："), m_offsetX);
    f->addRow(QStringLiteral("垂直偏移(&Y)："), m_offsetY);
    f->addRow(QStringLiteral("水平缩放："), m_scaleX);
    f->addRow(QStringLiteral("垂直缩放："), m_scaleY);
    auto* help =
        new QLabel(QStringLiteral("打印测试页，把它叠在一张标签纸上对着光看：框线偏右则水平偏移填负数，"
                                  "偏下则垂直偏移填负数；尺子上 200 mm 量得 201 mm 时缩放填 0.995。"),
                   this);
    help->setWordWrap(true);
    auto* test = new QPushButton(QStringLiteral("打印测试页(&T)"), this);
    test->setObjectName(QStringLiteral("BtnTestPage"));
    connect(test, &QPushButton::clicked, this, &PrinterCalibrationForm::printTestPage);
    QPushButton *ok = nullptr, *cancel = nullptr;
    QHBoxLayout* row = okCancelRow(this, ok, cancel);
    // The test button goes first in the row, ahead of the widgets okCancelRow put there.
    row->insertWidget(0, test);
    // OK closes the dialog only when the ini write succeeded; on failure the error is shown and
    // the values stay editable.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (saveCalibration())
            accept();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(f);
    layout->addWidget(help);
    layout->addLayout(row);
    // Connected only after the box was filled and set, so the first load is the explicit call
    // below; after that, each typed or picked printer name reloads its stored values and replaces
    // unsaved edits.
    connect(m_printer, &QComboBox::currentTextChanged, this, &PrinterCalibrationForm::loadFor);
    loadFor(m_printer->currentText());
}

QString PrinterCalibrationForm::printerName() const
{
    // Trimmed, so a name typed with stray spaces is saved and printed under the same name as
    // without them.
    return m_printer->currentText().trimmed();
}

PrinterCalibration PrinterCalibrationForm::calibration() const
{
    return {m_offsetX->value(), m_offsetY->value(), m_scaleX->value(), m_scaleY->value()};
}

void PrinterCalibrationForm::setCalibration(const PrinterCalibration& c)
{
    m_offsetX->setValue(c.offsetX);
    m_offsetY->setValue(c.offsetY);
    m_scaleX->setValue(c.scaleX);
    m_scaleY->setValue(c.scaleY);
}

void PrinterCalibrationForm::loadFor(const QString& printer)
{
    setCalibration(loadPrinterCalibration(IniFile(m_iniPath), printer));
}

bool PrinterCalibrationForm::saveCalibration()
{
    IniFile ini(m_iniPath);
    // A failed write names the file path, and the false result keeps the dialog open through the
    // OK handler.
    if (!savePrinterCalibration(ini, printerName(), calibration())) {
        ShowError(QStringLiteral("无法写入 %1。").arg(m_iniPath));
        return false;
    }
    return true;
}

bool PrinterCalibrationForm::printTestPage()
{
    QPrinter printer(QPrinter::HighResolution);
    // An empty name leaves QPrinter on its default printer.
    if (!printerName().isEmpty())
        printer.setPrinterName(printerName());
    // Full-page mode, a page size equal to the sheet's page in mm and zero margins make painter
    // coordinates start at the paper's corner.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(m_sheet.pageWidth, m_sheet.pageHeight), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    printer.setDocName(QStringLiteral("打印测试页"));
    QPainter painter;
    // An invalid printer, or a painter that cannot start, reports the printer name and returns
    // false without painting anything.
    if (!printer.isValid() || !painter.begin(&printer)) {
        ShowError(QStringLiteral("无法在打印机“%1”上打印。").arg(printerName()));
        return false;
    }
    // The values come from the spin boxes, not the ini file, so unsaved edits can be tried before
    // OK; apply runs before paintCalibrationPage, and the caption repeats the numbers used.
    const PrinterCalibration c = calibration();
    c.apply(painter, printer.resolution());
    paintCalibrationPage(painter, printer.resolution(), m_sheet,
                         QStringLiteral("%1：偏移 X %2 mm，Y %3 mm；缩放 X %4，Y %5")
                             .arg(printerName())
                             .arg(c.offsetX)
                             .arg(c.offsetY)
                             .arg(c.scaleX)
                             .arg(c.scaleY));
    painter.end();
    return true;
}

} // namespace dedizo::printing
