#pragma once

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QSaveFile>
#include <QString>

#include <memory>

class QPdfWriter;

namespace dedizo::pdf {

// A PDF drawn with a QPainter, page by page. Nothing appears under the name until finish()
// succeeds: the pages go to a temporary file, which is committed and then has its text maps
// mended, so the text extracts (and copies) as typed.
//   PdfFile pdf(path, QPageSize(QPageSize::A4));
//   if (!pdf.begin(&error)) ...; pdf.painter().drawText(...); pdf.newPage(); ...
//   if (!pdf.finish(&error)) ...
class PdfFile
{
public:
    explicit PdfFile(const QString& path, const QPageSize& size = QPageSize(QPageSize::A4),
                     QPageLayout::Orientation orientation = QPageLayout::Portrait,
                     const QMarginsF& marginsMm = QMarginsF(15, 15, 15, 15), int resolution = 300);
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    void setTitle(const QString& title) { title_ = title; }
    bool begin(QString* error = nullptr);
    QPdfWriter& writer() { return *writer_; }
    QPainter& painter() { return painter_; }
    // The printable area in device pixels (the painter's coordinates) and pixels per mm.
    QRectF pageRect() const;
    double pixelsPerMm() const { return resolution_ / 25.4; }
    bool newPage();
    // A font for text on these pages: the CJK sans font, unshaped (shaped digits of the CJK
    // font have no way back to text). begin() makes textFont(10) the painter's font.
    static QFont textFont(double points, bool bold = false);
    // Ends the painter, writes the file under its name and mends its text maps.
    bool finish(QString* error = nullptr);

private:
    QString path_;
    QString title_;
    QPageSize size_;
    QPageLayout::Orientation orientation_;
    QMarginsF margins_;
    int resolution_;
    QSaveFile file_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
};

} // namespace dedizo::pdf
