/*
 * Paints the application's artwork in code, with no image files. Every picture shares the
 * light-to-deep blue gradient and the open-book shape from drawBook. The artwork covers the logo
 * (a rounded gradient square with a book), a multi-size application icon, the splash, the main
 * background and the title strip. greyWhenDisabled derives pale disabled pixmaps from an icon, and
 * fromWorkingFolder lets a file in the current directory replace a painted picture.
 */
#include "app/AppArt.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace dedizo::AppArt {

namespace {

// The gradients run from kLight at the top-left to kDeep at the bottom-right.
const QColor kDeep(18, 61, 112);
const QColor kLight(46, 125, 190);

// An open book: two pages and a spine.
void drawBook(QPainter& p, const QRectF& r, const QColor& page, const QColor& edge)
{
    const qreal w = r.width();
    const qreal h = r.height();
    QPainterPath left;
    // All coordinates are fractions of r: the spine runs from 22% to 84% of the height, and the
    // outer page edge sits at 6% of the width.
    left.moveTo(r.left() + w * 0.5, r.top() + h * 0.22);
    left.cubicTo(r.left() + w * 0.36, r.top() + h * 0.12, r.left() + w * 0.16, r.top() + h * 0.14,
                 r.left() + w * 0.06, r.top() + h * 0.2);
    left.lineTo(r.left() + w * 0.06, r.top() + h * 0.82);
    left.cubicTo(r.left() + w * 0.16, r.top() + h * 0.76, r.left() + w * 0.36, r.top() + h * 0.74,
                 r.left() + w * 0.5, r.top() + h * 0.84);
    left.closeSubpath();
    // Translating, flipping and translating back mirrors the left page about the spine's x, so the
    // right page is its exact reflection.
    QTransform mirror;
    mirror.translate(r.left() + w * 0.5, 0);
    mirror.scale(-1, 1);
    mirror.translate(-(r.left() + w * 0.5), 0);
    const QPainterPath right = mirror.map(left);
    // The pen width is w / 40 with a floor of 1. For the 64-pixel logo, w is 48.64, which gives a
    // pen of about 1.22.
    p.setPen(QPen(edge, qMax<qreal>(1.0, w / 40.0)));
    p.setBrush(page);
    p.drawPath(left);
    p.drawPath(right);
    // The spine is drawn last, on top of both pages.
    p.drawLine(QPointF(r.left() + w * 0.5, r.top() + h * 0.22),
               QPointF(r.left() + w * 0.5, r.top() + h * 0.84));
}

QFont titleFont(int pixelSize, bool bold)
{
    // If this family is not installed, Qt substitutes another font.
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

QPixmap logo(int size)
{
    QPixmap pm(size, size);
    // The transparent fill keeps the corners outside the rounded square clear.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, kLight);
    g.setColorAt(1, kDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The corner radius is 18% of the size, for example 11.52 at 64 pixels.
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
    drawBook(p, QRectF(size * 0.12, size * 0.14, size * 0.76, size * 0.76), Qt::white, QColor(200, 220, 240));
    return pm;
}

QPixmap greyed(const QPixmap& pixmap)
{
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // The grey level runs from 110 to 237 (input grey 0 to 255), and alpha falls to three
            // fifths, for example 255 to 153.
            const int grey = 110 + qGray(c) / 2; // pale, as disabled text is
            line[x] = qRgba(grey, grey, grey, qAlpha(c) * 3 / 5);
        }
    }
    QPixmap out = QPixmap::fromImage(image);
    // Keeping the device pixel ratio keeps a high-DPI pixmap at the same logical size.
    out.setDevicePixelRatio(pixmap.devicePixelRatio());
    return out;
}

QIcon greyWhenDisabled(const QIcon& icon, const QList<int>& sizes)
{
    QIcon out;
    for (int s : sizes) {
        const QPixmap normal = icon.pixmap(QSize(s, s), QIcon::Normal);
        // Sizes that the source icon gives no pixmap for are skipped; if none are left, the result
        // is an empty icon.
        if (normal.isNull())
            continue;
        out.addPixmap(normal, QIcon::Normal);
        // The Active pixmap is taken from the source, and the Disabled one is made from the Normal
        // pixmap.
        out.addPixmap(icon.pixmap(QSize(s, s), QIcon::Active), QIcon::Active);
        out.addPixmap(greyed(normal), QIcon::Disabled);
    }
    return out;
}

QIcon appIcon()
{
    QIcon icon;
    // Each size is added without a mode, so all six serve as Normal pixmaps.
    for (int s : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(logo(s));
    return icon;
}

QPixmap splash(const QString& title)
{
    QPixmap pm(450, 250);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 450, 250);
    g.setColorAt(0, kLight);
    g.setColorAt(1, kDeep);
    p.fillRect(pm.rect(), g);
    drawBook(p, QRectF(320, 16, 110, 110), QColor(255, 255, 255, 60), QColor(255, 255, 255, 120));
    p.drawPixmap(28, 44, logo(56));
    p.setPen(Qt::white);
    p.setFont(titleFont(24, true));
    p.drawText(QRect(28, 112, 400, 40), Qt::AlignLeft | Qt::AlignVCenter, title);
    return pm;
}

QPixmap mainBackground(const QSize& size)
{
    // expandedTo guarantees at least 1x1, so an empty size still gives a pixmap that can be
    // painted.
    QPixmap pm(size.expandedTo(QSize(1, 1)));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, pm.width(), pm.height());
    g.setColorAt(0, kLight);
    g.setColorAt(1, kDeep);
    p.fillRect(pm.rect(), g);
    // The book's side is 70% of the shorter dimension. Its left edge sits at width minus 1.05
    // times that side, which leaves a right margin of 5% of the side; its top sits at 8% of the
    // height.
    const qreal s = qMin(pm.width(), pm.height()) * 0.7;
    drawBook(p, QRectF(pm.width() - s * 1.05, pm.height() * 0.08, s, s), QColor(255, 255, 255, 28),
             QColor(255, 255, 255, 60));
    return pm;
}

QPixmap mainWord(const QString& title)
{
    const QFont f = titleFont(30, true);
    const QFontMetrics fm(f);
    // The extra 90 covers the 70-pixel logo column plus 20 spare. The height of 72 fits the
    // 56-pixel logo drawn at y 8.
    QPixmap pm(fm.horizontalAdvance(title) + 90, 72);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(0, 8, logo(56));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(70, 0, pm.width() - 70, pm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    return pm;
}

QPixmap fromWorkingFolder(const QString& fileName, const QPixmap& fallback)
{
    // The path is resolved against the process's current directory, not the executable's folder.
    const QString path = QDir::current().filePath(fileName);
    if (QFileInfo::exists(path)) {
        QPixmap pm;
        // A file that is missing or fails to load gives back the fallback.
        if (pm.load(path))
            return pm;
    }
    return fallback;
}

} // namespace dedizo::AppArt
