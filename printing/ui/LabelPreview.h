#pragma once

#include "printing/LabelPages.h"

#include <QScrollArea>

namespace dedizo::printing {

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
