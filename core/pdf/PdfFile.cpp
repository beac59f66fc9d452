/*
 * Implements PdfFile on a QSaveFile. begin opens the file and attaches a QPdfWriter and the
 * painter, and the caller then draws and adds pages. finish ends the painter, commits the file and
 * mends its text maps. The destructor cancels the save, so an object dropped before finish leaves
 * nothing under the name.
 */
#include "core/pdf/PdfFile.h"

#include "core/pdf/PdfTextMaps.h"

#include <QFile>
#include <QPdfWriter>

namespace dedizo::pdf {

PdfFile::PdfFile(const QString& path, const QPageSize& size, QPageLayout::Orientation orientation,
                 const QMarginsF& marginsMm, int resolution)
    : path_(path), size_(size), orientation_(orientation), margins_(marginsMm), resolution_(resolution),
      file_(path)
{
}

PdfFile::~PdfFile()
{
    // The painter ends before the writer it paints on is destroyed, and the writer is destroyed
    // before the save is cancelled.
    if (painter_.isActive())
        painter_.end();
    writer_.reset();
    file_.cancelWriting(); // finish() not reached: nothing appears under the name
}

bool PdfFile::begin(QString* error)
{
    if (!file_.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path_, file_.errorString());
        return false;
    }
    // Layout and resolution are set before painting starts. pageRect and newPage dereference this
    // writer, so they are valid only after begin has succeeded.
    writer_ = std::make_unique<QPdfWriter>(&file_);
    writer_->setResolution(resolution_);
    writer_->setPageLayout(QPageLayout(size_, orientation_, margins_, QPageLayout::Millimeter));
    if (!title_.isEmpty())
        writer_->setTitle(title_);
    writer_->setCreator(QStringLiteral("DedIzo"));
    if (!painter_.begin(writer_.get())) {
        if (error)
            *error = QStringLiteral("无法生成 PDF：%1").arg(path_);
        return false;
    }
    painter_.setFont(textFont(10));
    return true;
}

QFont PdfFile::textFont(double points, bool bold)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QRectF PdfFile::pageRect() const
{
    // A4 portrait with 15 mm margins leaves 180 mm of width, about 2126 pixels at 300 per inch.
    return QRectF(writer_->pageLayout().paintRectPixels(resolution_));
}

bool PdfFile::newPage()
{
    return writer_->newPage();
}

bool PdfFile::finish(QString* error)
{
    if (painter_.isActive())
        painter_.end();
    writer_.reset();
    if (file_.error() != QFileDevice::NoError || !file_.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path_, file_.errorString());
        return false;
    }
    // The text maps are mended in place: a stop here leaves a complete PDF.
    if (!mendPdfTextMaps(path_, error)) {
        // The file has already been committed under its name at this point, so it is deleted.
        QFile::remove(path_);
        return false;
    }
    return true;
}

} // namespace dedizo::pdf
