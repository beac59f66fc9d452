#pragma once

#include "printing/LabelTemplate.h"

#include <QString>

class QPainter;

namespace dedizo {
class IniFile;
}

namespace dedizo::printing {

// How far a printer's output lands from where it is drawn: an offset in
// millimetres (positive moves the print right and down) and a scale of the
// whole page (a feeder that stretches 200 mm to 201 mm has scale 0.995 to
// correct it). Kept per printer in Config.ini and applied when printing, not
// to PDF files.
struct PrinterCalibration
{
    double offsetX = 0, offsetY = 0;
    double scaleX = 1, scaleY = 1;

    bool isIdentity() const { return offsetX == 0 && offsetY == 0 && scaleX == 1 && scaleY == 1; }
    // Sets the painter's transform for a page drawn in device pixels at dpi.
    void apply(QPainter& painter, double dpi) const;
};

// Section "PrinterCalibration", keys "<printer>.OffsetX" / ".OffsetY" /
// ".ScaleX" / ".ScaleY" ("=" and brackets in a printer's name become "_").
PrinterCalibration loadPrinterCalibration(const IniFile& ini, const QString& printerName);
bool savePrinterCalibration(IniFile& ini, const QString& printerName, const PrinterCalibration& c);

// A test page for a sheet: millimetre rulers along the top and left edges of
// the page, and every label cell framed with its number and a cross at its
// centre, so a printed page laid on a label sheet shows how far off it is.
void paintCalibrationPage(QPainter& painter, double dpi, const SheetGeometry& sheet,
                          const QString& caption = QString());
bool renderCalibrationPageToPdf(const QString& pdfPath, const SheetGeometry& sheet,
                                const PrinterCalibration& calibration = {}, QString* error = nullptr);

} // namespace dedizo::printing
