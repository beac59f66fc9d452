#pragma once

#include "printing/PrinterCalibration.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;

namespace dedizo::printing {

// "打印机校准": the offset and scale of each printer, kept in Config.ini, and
// a test page (rulers and every label cell framed) printed with them.
class PrinterCalibrationForm : public QDialog
{
    Q_OBJECT
public:
    // iniPath empty: the program's Config.ini.
    explicit PrinterCalibrationForm(const SheetGeometry& sheet, QWidget* parent = nullptr,
                                    const QString& iniPath = QString());

    QString printerName() const;
    PrinterCalibration calibration() const;
    void setCalibration(const PrinterCalibration& c);
    bool saveCalibration();
    // Prints the test page on the chosen printer with the values as shown.
    bool printTestPage();

private:
    void loadFor(const QString& printer);

    SheetGeometry m_sheet;
    QString m_iniPath;
    QComboBox* m_printer;
    QDoubleSpinBox *m_offsetX, *m_offsetY, *m_scaleX, *m_scaleY;
};

} // namespace dedizo::printing
