#pragma once

#include "printing/LabelRenderer.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QGroupBox;

namespace dedizo::printing {

class LabelCanvas;
class TemplateEditor;

// "模板设计": edits one label template. The label in the middle (mouse and
// arrow keys), the selected item's properties and the sheet on the right, a
// preview of the whole sheet below them. Saves to the user's ".ptfc" copy,
// never over a shipped ".ptf".
class TemplateDesignerForm : public QDialog
{
    Q_OBJECT
public:
    explicit TemplateDesignerForm(QWidget* parent = nullptr);

    // Loads the template; false (with the message shown) when it cannot be read.
    bool openTemplate(const QString& path);
    // Fields offered in the field lists, and the record the label shows.
    void setSample(const PrintRecord& record, const RenderContext& ctx);
    static PrintRecord defaultSample();

    TemplateEditor* editor() const { return m_editor; }
    LabelCanvas* canvas() const { return m_canvas; }
    QString savePath() const;
    // Zooms the label to fill the canvas.
    void fitLabel();
    bool save();

    // Opens the designer modally on a template; true when it was saved. The
    // function installed into the printing window.
    static bool designTemplate(QWidget* parent, const QString& templatePath);

    // Asks before dropping unsaved edits.
    void reject() override;

private:
    QWidget* buildItemPanel();
    QWidget* buildSheetPanel();
    void refreshItemPanel();
    void refreshSheetPanel();
    void refreshSheetPreview();
    void itemEdited();
    void sheetEdited();
    void chooseSheet(int index);

    TemplateEditor* m_editor;
    LabelCanvas* m_canvas;
    QString m_path;
    PrintRecord m_sample;
    RenderContext m_ctx;
    bool m_refreshing = false;
    bool m_saved = false;

    // item panel
    QGroupBox* m_itemBox;
    QLabel* m_type;
    QComboBox* m_field;
    QLineEdit* m_expression;
    QDoubleSpinBox *m_x, *m_y, *m_w, *m_h, *m_fontSize, *m_penWidth;
    QCheckBox *m_bold, *m_wrap, *m_showText;
    QComboBox *m_align, *m_symbology;
    // sheet panel
    QLineEdit* m_name;
    QComboBox* m_stock;
    QDoubleSpinBox *m_pageW, *m_pageH, *m_marginL, *m_marginT, *m_labelW, *m_labelH, *m_gapX, *m_gapY;
    QSpinBox *m_columns, *m_rows;
    QCheckBox* m_roll;
    QLabel* m_sheetPreview;
};

} // namespace dedizo::printing
