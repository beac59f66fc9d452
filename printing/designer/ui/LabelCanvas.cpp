/*
 * Shows the editor's template at a zoom in pixels per millimetre. The label is drawn through the
 * same renderLabels used for printing, with a sample record, and item outlines and a resize handle
 * go on top. A mouse press selects an item or starts a move or resize drag. Each mouse move turns
 * the drag into millimetres and calls the editor's edit methods, whose changed and
 * selectionChanged signals redraw the canvas. endMerge at press and release makes each drag one
 * undo step, and keys go to the editor's handleKey.
 */
#include "printing/designer/ui/LabelCanvas.h"

#include "printing/TemplateEditor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace dedizo::printing {

namespace {
// The bottom border also holds the render error text.
constexpr int kBorder = 24; // pixels around the label
}

LabelCanvas::LabelCanvas(TemplateEditor* editor, QWidget* parent) : QWidget(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("LabelCanvas"));
    // Focus by click and by Tab lets arrow keys reach handleKey; mouse tracking lets the cursor
    // change over the handle with no button held.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xd8, 0xd8, 0xd8));
    setPalette(p);
    connect(editor, &TemplateEditor::changed, this, [this] {
        // A sheet edit can change the label size, so the widget is resized to its new hint.
        updateGeometry();
        resize(sizeHint());
        update();
    });
    connect(editor, &TemplateEditor::selectionChanged, this, qOverload<>(&QWidget::update));
}

void LabelCanvas::setSample(const PrintRecord& record, const RenderContext& ctx)
{
    m_sample = record;
    m_ctx = ctx;
    // The preview ignores printer calibration, so items show where they are designed, not where a
    // printer would shift them.
    m_ctx.calibration = {};
    update();
}

void LabelCanvas::setZoom(double pixelsPerMm)
{
    m_zoom = std::clamp(pixelsPerMm, 2.0, 40.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

QPointF LabelCanvas::toWidget(QPointF mm) const
{
    // Example at zoom 8: (10, 5) mm lands at (104, 64) px; toMm is the exact inverse.
    return {kBorder + mm.x() * m_zoom, kBorder + mm.y() * m_zoom};
}

QPointF LabelCanvas::toMm(QPointF widget) const
{
    return {(widget.x() - kBorder) / m_zoom, (widget.y() - kBorder) / m_zoom};
}

QSize LabelCanvas::sizeHint() const
{
    const SheetGeometry& g = m_editor->labelTemplate().sheet;
    // A 60 × 30 mm label at zoom 8 gives 528 × 288.
    return QSize(int(g.labelWidth * m_zoom) + 2 * kBorder, int(g.labelHeight * m_zoom) + 2 * kBorder);
}

QRectF LabelCanvas::handleRect(const QRectF& itemMm) const
{
    const QPointF br = toWidget(itemMm.bottomRight());
    // A 9 × 9 px square roughly centred on the item box's bottom-right corner.
    return QRectF(br.x() - 4, br.y() - 4, 9, 9);
}

void LabelCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const LabelTemplate& t = m_editor->labelTemplate();
    const QRectF label(toWidget({0, 0}), toWidget({t.sheet.labelWidth, t.sheet.labelHeight}));
    p.fillRect(label.translated(3, 3), QColor(0, 0, 0, 60));
    p.fillRect(label, Qt::white);

    // The same renderer as printing, on a one-label page.
    LabelTemplate one = t;
    one.sheet = SheetGeometry{
        t.sheet.labelWidth, t.sheet.labelHeight, 0, 0, t.sheet.labelWidth, t.sheet.labelHeight, 1, 1, 0, 0};
    p.save();
    p.translate(label.topLeft());
    // Clipping keeps items that stick out of the label from painting on the grey border.
    p.setClipRect(QRectF(QPointF(0, 0), label.size()));
    m_renderError.clear();
    // A dpi of zoom × 25.4 makes the renderer's pixels per millimetre equal the zoom: zoom 8 gives
    // 203.2 dpi. The callback always returns false.
    renderLabels(
        p, m_zoom * 25.4, one, {m_sample}, m_ctx, 1, [] { return false; }, &m_renderError);
    p.restore();

    for (int i = 0; i < t.items.size(); ++i) {
        const QRectF r(toWidget(m_editor->itemRect(i).topLeft()),
                       toWidget(m_editor->itemRect(i).bottomRight()));
        const bool sel = i == m_editor->selected();
        QPen pen(sel ? QColor(0x1e, 0x6f, 0xd9) : QColor(0x90, 0x90, 0x90), sel ? 1.5 : 1,
                 sel ? Qt::SolidLine : Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Outlines sit 1 px outside the box, so they do not cover the rendered content.
        p.drawRect(r.adjusted(-1, -1, 1, 1));
        if (sel) {
            p.setBrush(QColor(0x1e, 0x6f, 0xd9));
            p.drawRect(handleRect(m_editor->itemRect(i)));
        }
    }
    if (!m_renderError.isEmpty()) {
        p.setPen(Qt::red);
        // The error is drawn in the border strip below the label.
        p.drawText(QRectF(label.left(), label.bottom() + 2, width() - label.left(), kBorder - 2),
                   Qt::AlignLeft | Qt::AlignTop, m_renderError);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void LabelCanvas::mousePressEvent(QMouseEvent* e)
{
    // Focus is taken for any button, so keys go to the canvas after a right click too.
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton)
        return;
    m_pressMm = toMm(e->position());
    const int sel = m_editor->selected();
    // The handle is tested before items, so a press on it resizes the selected item even where
    // another item lies on top.
    if (sel >= 0 && handleRect(m_editor->itemRect(sel)).contains(e->position())) {
        m_drag = Drag::Resize;
    } else {
        // A press on empty space selects nothing and starts no drag.
        const int hit = m_editor->itemAt(m_pressMm, 1.0);
        m_editor->select(hit);
        m_drag = hit >= 0 ? Drag::Move : Drag::None;
    }
    // A fresh serial makes this drag merge into a step of its own.
    m_editor->endMerge();
    const int cur = m_editor->selected();
    if (cur >= 0) {
        const LabelItem& it = m_editor->labelTemplate().items.at(cur);
        // For a line the rectangle is built unnormalised, so right() and bottom() remain the end
        // point even when it lies left of or above the start.
        m_startRect = it.type == ItemType::Line ? QRectF(QPointF(it.x, it.y), QPointF(it.x2, it.y2))
                                                : m_editor->itemRect(cur);
    }
}

void LabelCanvas::mouseMoveEvent(QMouseEvent* e)
{
    const int sel = m_editor->selected();
    if (m_drag == Drag::None || sel < 0) {
        const bool onHandle = sel >= 0 && handleRect(m_editor->itemRect(sel)).contains(e->position());
        setCursor(onHandle ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
        return;
    }
    // The delta is measured from the press point, not the last move, so rounding does not build up
    // over a drag.
    QPointF d = toMm(e->position()) - m_pressMm;
    // Whole tenths of a millimetre while dragging; Shift snaps to whole millimetres.
    const double grid = (e->modifiers() & Qt::ShiftModifier) ? 1.0 : 0.1;
    // Example: a 2.37 mm drag becomes 2.4, or 2 with Shift.
    d = QPointF(std::round(d.x() / grid) * grid, std::round(d.y() / grid) * grid);
    const LabelItem& it = m_editor->labelTemplate().items.at(sel);
    if (m_drag == Drag::Move) {
        const QRectF target = m_startRect.translated(d);
        if (it.type == ItemType::Line)
            m_editor->moveItem(sel, target.left() - it.x, target.top() - it.y);
        else
            m_editor->setItemRect(sel, target);
    } else {
        if (it.type == ItemType::Line)
            m_editor->resizeItem(sel, m_startRect.right() + d.x() - it.x2,
                                 m_startRect.bottom() + d.y() - it.y2);
        else
            m_editor->setItemRect(sel,
                                  QRectF(m_startRect.topLeft(), m_startRect.size() + QSizeF(d.x(), d.y())));
    }
}

void LabelCanvas::mouseReleaseEvent(QMouseEvent*)
{
    m_drag = Drag::None;
    // Ending the merge here makes the next drag or arrow key a new step.
    m_editor->endMerge();
}

void LabelCanvas::keyPressEvent(QKeyEvent* e)
{
    // Tab and Backtab bypass handleKey and go to QWidget, as do keys the editor does not handle.
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab ||
        !m_editor->handleKey(e->key(), e->modifiers()))
        QWidget::keyPressEvent(e);
}

bool LabelCanvas::focusNextPrevChild(bool next)
{
    // Tab walks the items; past the last one it leaves the canvas.
    const int n = int(m_editor->labelTemplate().items.size());
    const int sel = m_editor->selected();
    // Unlike selectNext, this does not wrap. With 3 items Tab goes 0, 1, 2 and then leaves, and
    // from no selection it selects item 0. Going backwards stops at item 0 and then leaves.
    if (next && sel < n - 1) {
        m_editor->select(sel + 1);
        return true;
    }
    if (!next && sel > 0) {
        m_editor->select(sel - 1);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

} // namespace dedizo::printing
