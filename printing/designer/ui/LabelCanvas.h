#pragma once

#include "printing/LabelRenderer.h"

#include <QWidget>

namespace dedizo::printing {

class TemplateEditor;

// One label of the template drawn large by the label renderer with a sample
// record, the items outlined and the selected one with handles. The mouse
// selects, moves and resizes (drag a handle); the keys go to the editor
// (arrows move, Alt+arrows resize, Delete removes, Tab walks the items).
class LabelCanvas : public QWidget
{
    Q_OBJECT
public:
    LabelCanvas(TemplateEditor* editor, QWidget* parent = nullptr);

    void setSample(const PrintRecord& record, const RenderContext& ctx);
    void setZoom(double pixelsPerMm);
    double zoom() const { return m_zoom; }
    // Widget position of a label point in mm, and back.
    QPointF toWidget(QPointF mm) const;
    QPointF toMm(QPointF widget) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum class Drag
    {
        None,
        Move,
        Resize
    };
    QRectF handleRect(const QRectF& itemMm) const;

    TemplateEditor* m_editor;
    PrintRecord m_sample;
    RenderContext m_ctx;
    double m_zoom = 8; // pixels per millimetre
    Drag m_drag = Drag::None;
    QPointF m_pressMm;
    QRectF m_startRect;
    QString m_renderError;
};

} // namespace dedizo::printing
