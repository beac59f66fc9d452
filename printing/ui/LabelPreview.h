#pragma once

#include "printing/LabelRenderer.h"

#include <QScrollArea>

namespace dedizo::printing {

// The label pages of one run: which records fall on which page.
struct PageLayout
{
    int perPage = 1;
    int startPosition = 1; // cell of the first record on the first page (1-based)
    int records = 0;
    int pageCount() const;
    // The records of page `page` (0-based): [first, first + count).
    int firstRecord(int page) const;
    int recordCount(int page) const;
};
PageLayout pageLayout(const LabelTemplate& t, int recordCount, int startPosition);

// Paints page `page` of a run with its top-left corner at the painter's origin,
// `pixelsPerMm` device units to the millimetre.
bool paintLabelPage(QPainter& painter, double pixelsPerMm, const LabelTemplate& t,
                    const QList<PrintRecord>& records, const RenderContext& ctx, int startPosition, int page,
                    QString* error = nullptr);

// The live preview: the pages one under the other, fitted to the width and
// painted only as they come into view, so a long run shows at once.
class LabelPreview : public QScrollArea
{
    Q_OBJECT
public:
    explicit LabelPreview(QWidget* parent = nullptr);

    void setContent(const LabelTemplate& t, const QList<PrintRecord>& records, const RenderContext& ctx,
                    int startPosition);
    // Shows a message instead of pages.
    void showMessage(const QString& text);

    int pageCount() const;
    bool hasContent() const { return m_hasContent; }
    const QString& message() const { return m_message; }
    // Scale in device pixels per millimetre.
    double pixelsPerMm() const;

Q_SIGNALS:
    // A page could not be painted (a value its barcode cannot encode).
    void renderFailed(const QString& error);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PreviewPages;
    void relayout();

    LabelTemplate m_template;
    QList<PrintRecord> m_records;
    RenderContext m_ctx;
    PageLayout m_layout;
    bool m_hasContent = false;
    QString m_message;
    QString m_lastError;
};

} // namespace dedizo::printing
