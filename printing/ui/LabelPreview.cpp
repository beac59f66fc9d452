/*
 * LabelPreview is a scroll area whose only child, PreviewPages, is sized by relayout to hold every
 * page stacked vertically at a scale that fits the page width to the viewport. setContent stores
 * the template, records and context and computes the page layout once, and showMessage switches to
 * a centred text instead. PreviewPages reads the owner's private state through friendship and
 * paints only the pages that meet the exposed rectangle. Each page gets a drop shadow and is
 * clipped and translated, so paintLabelPage draws in page-local coordinates. Paint failures go out
 * through renderFailed.
 */
#include "printing/ui/LabelPreview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace dedizo::printing {

namespace {
// relayout and paintEvent both place pages with this gap, so the widget height and the painted
// positions stay in step.
constexpr int kGap = 12; // pixels around and between pages
}

// The canvas inside the scroll area.
class PreviewPages : public QWidget
{
public:
    explicit PreviewPages(LabelPreview* owner) : QWidget(owner), m_owner(owner)
    {
        // Each paint fills the exposed rectangle grey first, so Qt need not clear the background
        // beforehand.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
        const LabelPreview& o = *m_owner;
        if (!o.m_hasContent) {
            p.setPen(Qt::white);
            p.drawText(rect().adjusted(kGap, kGap, -kGap, -kGap), Qt::AlignCenter | Qt::TextWordWrap,
                       o.m_message);
            return;
        }
        // The scale is recomputed on every paint from the viewport width, so pages follow resizes.
        // For example, a 600 px viewport and a 210 mm page give (600-24-4)/210 ≈ 2.72 px/mm, which
        // makes a 297 mm page 808 px tall.
        const double scale = o.pixelsPerMm();
        const int pageW = int(o.m_template.sheet.pageWidth * scale);
        const int pageH = int(o.m_template.sheet.pageHeight * scale);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        for (int page = 0; page < o.m_layout.pageCount(); ++page) {
            // Page n sits at y = kGap + n*(pageH+kGap), the same formula relayout uses to size the
            // widget.
            const QRect pageRect(kGap, kGap + page * (pageH + kGap), pageW, pageH);
            // The rectangle is widened by 3 px to include the shadow. Pages outside the exposed
            // area are skipped, so a long run only paints what is visible.
            if (!pageRect.adjusted(0, 0, 3, 3).intersects(event->rect()))
                continue;
            p.fillRect(pageRect.translated(3, 3), QColor(0x50, 0x50, 0x50));
            p.fillRect(pageRect, Qt::white);
            p.save();
            p.setClipRect(pageRect);
            p.translate(pageRect.topLeft());
            QString error;
            // The signal fires only when the message differs from the last one reported, so
            // repaints of the same failing page do not repeat it. setContent clears m_lastError so
            // new content can report again.
            if (!paintLabelPage(p, scale, o.m_template, o.m_records, o.m_ctx, o.m_layout.startPosition, page,
                                &error) &&
                error != m_owner->m_lastError) {
                m_owner->m_lastError = error;
                Q_EMIT m_owner->renderFailed(error);
            }
            p.restore();
        }
    }

private:
    LabelPreview* m_owner;
};

LabelPreview::LabelPreview(QWidget* parent) : QScrollArea(parent)
{
    setWidget(new PreviewPages(this));
    // The widget is not resized by the scroll area, so relayout can make it taller than the
    // viewport and scrolling works.
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(40);
}

void LabelPreview::setContent(const LabelTemplate& t, const QList<PrintRecord>& records,
                              const RenderContext& ctx, int startPosition)
{
    m_template = t;
    m_records = records;
    m_ctx = ctx;
    m_layout = pageLayout(t, int(records.size()), startPosition);
    m_hasContent = true;
    m_message.clear();
    m_lastError.clear();
    // With no records, the preview goes to message mode, so pageCount reports 0.
    if (records.isEmpty())
        showMessage(QStringLiteral("没有要打印的记录。"));
    else
        relayout();
}

void LabelPreview::showMessage(const QString& text)
{
    m_hasContent = false;
    m_message = text;
    relayout();
}

int LabelPreview::pageCount() const
{
    return m_hasContent ? m_layout.pageCount() : 0;
}

double LabelPreview::pixelsPerMm() const
{
    // The usable width leaves the two gaps plus 4 px for the shadow and has a floor of 100 px. The
    // page width has a floor of 1 mm, so the division never uses zero.
    const double width = std::max(100, viewport()->width() - 2 * kGap - 4);
    return width / std::max(1.0, m_template.sheet.pageWidth);
}

void LabelPreview::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // A new width changes the scale and therefore the page height, so the widget must be resized.
    relayout();
}

void LabelPreview::relayout()
{
    const int w = viewport()->width();
    if (!m_hasContent) {
        widget()->resize(w, viewport()->height());
    } else {
        const double scale = pixelsPerMm();
        const int pageH = int(m_template.sheet.pageHeight * scale);
        widget()->resize(w, kGap + m_layout.pageCount() * (pageH + kGap));
    }
    widget()->update();
}

} // namespace dedizo::printing
