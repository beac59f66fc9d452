/*
 * Edits one label template in a dialog: a zoomable LabelCanvas inside a scroll area, a toolbar for
 * adding, deleting, undo, redo, zoom and printer calibration, side tabs for the selected item and
 * for the sheet geometry, and a whole-page preview below them. Every edit goes through
 * TemplateEditor: the panels build a new LabelItem or SheetGeometry and hand it over, and the
 * editor's changed and selectionChanged signals refresh the panels and the preview. The
 * m_refreshing flag marks those refreshes so that the setValue calls they make don't come back as
 * edits. Callers use designTemplate, which opens the file before exec and reports whether a save
 * happened.
 */
#include "printing/designer/ui/TemplateDesignerForm.h"

#include "core/Prompts.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/ToolBarMnemonics.h"
#include "printing/LabelSheets.h"
#include "printing/TemplateEditor.h"
#include "printing/designer/ui/LabelCanvas.h"
#include "printing/designer/ui/PrinterCalibrationForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace dedizo::printing {

namespace {

// A form row of several fields whose label's mnemonic goes to the first.
void addRow(QFormLayout* form, const QString& label, std::initializer_list<QWidget*> fields)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : fields)
        row->addWidget(w);
    auto* l = new QLabel(label);
    // The first field is dereferenced unchecked, so every call must pass at least one widget.
    l->setBuddy(*fields.begin());
    form->addRow(l, row);
}

QDoubleSpinBox* mmBox(QWidget* parent, double min, double max, const QString& name)
{
    auto* b = new QDoubleSpinBox(parent);
    b->setObjectName(name);
    b->setRange(min, max);
    b->setDecimals(2);
    b->setSingleStep(0.5);
    b->setSuffix(QStringLiteral(" mm"));
    // Without keyboard tracking, valueChanged fires only on Enter, focus loss or the arrows, so
    // typing 12.5 makes one edit instead of separate ones for 1 and 12 first.
    b->setKeyboardTracking(false);
    return b;
}

// Indexed by int(ItemType) in refreshItemPanel, so the order must follow the enum's values: Text,
// Barcode, Line, Rect, Picture.
const char* const kTypeNames[] = {"文本", "条码", "直线", "矩形", "图片"};

QImage samplePhoto()
{
    // A 120x160 placeholder of two grey-blue ellipses on a pale background, so picture items have
    // something to show in the sample.
    QImage img(120, 160, QImage::Format_RGB32);
    img.fill(QColor(0xdd, 0xe6, 0xf0));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7a, 0x8c, 0xa3));
    p.drawEllipse(QRectF(35, 25, 50, 55));
    p.drawEllipse(QRectF(15, 90, 90, 110));
    return img;
}

} // namespace

// The canvas is created without a parent; setWidget on the scroll area below takes ownership of
// it.
TemplateDesignerForm::TemplateDesignerForm(QWidget* parent)
    : QDialog(parent), m_editor(new TemplateEditor(this)), m_canvas(new LabelCanvas(m_editor))
{
    setObjectName(QStringLiteral("TemplateDesignerForm"));
    setWindowTitle(QStringLiteral("模板设计"));
    resize(1100, 720);

    auto* tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    enableToolBarMnemonics(tools);
    const struct
    {
        const char* text;
        ItemType type;
    } adds[] = {{"文本(&T)", ItemType::Text},
                {"条码(&B)", ItemType::Barcode},
                {"图片(&I)", ItemType::Picture},
                {"直线(&L)", ItemType::Line},
                {"矩形(&R)", ItemType::Rect}};
    tools->addWidget(new QLabel(QStringLiteral("添加："), tools));
    for (const auto& a : adds) {
        // The type is copied out because the array is local to the constructor, so capturing a by
        // reference would dangle once the actions fire.
        const ItemType type = a.type;
        tools->addAction(QString::fromUtf8(a.text), this, [this, type] {
            // New items get their defaults from newItem for the current sheet, and focus returns
            // to the canvas so its keys (arrows, Delete, Tab) work at once.
            m_editor->addItem(TemplateEditor::newItem(type, m_editor->labelTemplate().sheet));
            m_canvas->setFocus();
        });
    }
    tools->addSeparator();
    QAction* del = tools->addAction(QStringLiteral("删除"), this,
                                    [this] { m_editor->removeItem(m_editor->selected()); });
    // Starts disabled and then follows selectionChanged, where an index below 0 means nothing is
    // selected.
    del->setEnabled(false);
    connect(m_editor, &TemplateEditor::selectionChanged, del, [del](int i) { del->setEnabled(i >= 0); });
    tools->addSeparator();
    // The undo stack's own actions enable themselves and update their text as commands are pushed
    // and undone.
    QAction* undo = m_editor->undoStack()->createUndoAction(this, QStringLiteral("撤销"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_editor->undoStack()->createRedoAction(this, QStringLiteral("重做"));
    redo->setShortcut(QKeySequence::Redo);
    tools->addAction(undo);
    tools->addAction(redo);
    tools->addSeparator();
    // Each step multiplies or divides the zoom by 1.25, e.g. 8 → 10 → 12.5 pixels per mm.
    QAction* zoomIn = tools->addAction(QStringLiteral("放大"), this,
                                       [this] { m_canvas->setZoom(m_canvas->zoom() * 1.25); });
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    QAction* zoomOut = tools->addAction(QStringLiteral("缩小"), this,
                                        [this] { m_canvas->setZoom(m_canvas->zoom() / 1.25); });
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    tools->addSeparator();
    tools->addAction(QStringLiteral("打印机校准(&K)…"), this, [this] {
        // The calibration dialog gets the current template's sheet, so its test page frames these
        // labels' cells; it uses the default ini path.
        PrinterCalibrationForm form(m_editor->labelTemplate().sheet, this);
        form.exec();
    });

    auto* canvasScroll = new QScrollArea(this);
    canvasScroll->setWidget(m_canvas);
    canvasScroll->setAlignment(Qt::AlignCenter);
    canvasScroll->setBackgroundRole(QPalette::Dark);
    // Focus given to the scroll area passes on to the canvas.
    canvasScroll->setFocusProxy(m_canvas);

    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QTabWidget(side);
    tabs->setObjectName(QStringLiteral("DesignerTabs"));
    tabs->addTab(buildItemPanel(), QStringLiteral("项目属性"));
    tabs->addTab(buildSheetPanel(), QStringLiteral("纸张"));
    sideLayout->addWidget(tabs);
    auto* previewTitle = new QLabel(QStringLiteral("整页样张："), side);
    sideLayout->addWidget(previewTitle);
    m_sheetPreview = new QLabel(side);
    m_sheetPreview->setObjectName(QStringLiteral("SheetPreview"));
    m_sheetPreview->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_sheetPreview->setMinimumHeight(200);
    sideLayout->addWidget(m_sheetPreview, 1);
    side->setMinimumWidth(440);
    // Selecting an item shows its properties.
    connect(m_editor, &TemplateEditor::selectionChanged, tabs, [tabs](int i) {
        if (i >= 0)
            tabs->setCurrentIndex(0);
    });

    auto* split = new QSplitter(this);
    split->addWidget(canvasScroll);
    split->addWidget(side);
    // The canvas side takes any extra width, while the property side keeps its size.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({640, 460});

    auto* hint = new QLabel(QStringLiteral("方向键移动（Shift 5 mm，Ctrl 0.1 mm），Alt+方向键改变大小，"
                                           "Tab 选下一项，Delete 删除；拖动右下角方块改变大小。"),
                            this);
    hint->setWordWrap(true);
    auto* saveButton = new QPushButton(QStringLiteral("保存(&S)"), this);
    saveButton->setObjectName(QStringLiteral("BtnSave"));
    connect(saveButton, &QPushButton::clicked, this, &TemplateDesignerForm::save);
    QPushButton *ok = nullptr, *cancel = nullptr;
    QHBoxLayout* row = okCancelRow(this, ok, cancel);
    row->insertWidget(0, hint, 1);
    // Save is placed just before the row's last two entries.
    row->insertWidget(row->count() - 2, saveButton);
    // OK saves first and leaves the dialog open if saving failed.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    // Enter confirms a typed size or a chosen stock, never closes the designer.
    for (QPushButton* b : {saveButton, ok, cancel}) {
        b->setDefault(false);
        b->setAutoDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tools);
    layout->addWidget(split, 1);
    layout->addLayout(row);

    // Any template change refreshes both panels and the preview.
    connect(m_editor, &TemplateEditor::changed, this, [this] {
        refreshItemPanel();
        refreshSheetPanel();
        refreshSheetPreview();
    });
    connect(m_editor, &TemplateEditor::selectionChanged, this, &TemplateDesignerForm::refreshItemPanel);
    // The title gets a trailing star whenever the undo stack is away from its clean state, e.g.
    // after an edit.
    connect(m_editor->undoStack(), &QUndoStack::cleanChanged, this, [this](bool clean) {
        setWindowTitle(
            QStringLiteral("模板设计 - %1%2").arg(m_editor->labelTemplate().name, clean ? "" : " *"));
    });
    // Must run after buildItemPanel has created m_field, because setSample refills that box with
    // the sample's keys.
    setSample(defaultSample(), RenderContext(QStringLiteral("图书馆")));
    m_canvas->setFocus();
}

PrintRecord TemplateDesignerForm::defaultSample()
{
    // Fixed sample values; PicContent holds samplePhoto's image rather than text.
    return {{QStringLiteral("BookBarCode"), QStringLiteral("A0000123")},
            {QStringLiteral("BookCode"), QStringLiteral("TP311.13/25")},
            {QStringLiteral("BookName"), QStringLiteral("C++ 程序设计语言")},
            {QStringLiteral("Author"), QStringLiteral("斯特劳斯特鲁普")},
            {QStringLiteral("Publisher"), QStringLiteral("机械工业出版社")},
            {QStringLiteral("ReaderBarCode"), QStringLiteral("R20260001")},
            {QStringLiteral("ReaderName"), QStringLiteral("张三")},
            {QStringLiteral("ReaderCateName"), QStringLiteral("学生")},
            {QStringLiteral("PicContent"), samplePhoto()}};
}

void TemplateDesignerForm::setSample(const PrintRecord& record, const RenderContext& ctx)
{
    m_sample = record;
    m_ctx = ctx;
    m_canvas->setSample(record, ctx);
    // The field box is refilled with an empty entry followed by the record's keys, and the text
    // being edited is put back afterwards so a field name in progress survives a new sample.
    const QString current = m_field->currentText();
    m_field->clear();
    m_field->addItem(QString());
    m_field->addItems(record.keys());
    m_field->setEditText(current);
    refreshSheetPreview();
}

QString TemplateDesignerForm::savePath() const
{
    return TemplateEditor::savePathFor(m_path);
}

bool TemplateDesignerForm::openTemplate(const QString& path)
{
    QString error;
    if (!m_editor->load(path, &error)) {
        ShowError(error);
        return false;
    }
    // The path is stored only after a successful load, so a failed open leaves the form on its
    // previous template; the zoom is then refitted to the new label size.
    m_path = path;
    fitLabel();
    setWindowTitle(QStringLiteral("模板设计 - %1").arg(m_editor->labelTemplate().name));
    return true;
}

void TemplateDesignerForm::fitLabel()
{
    const SheetGeometry& g = m_editor->labelTemplate().sheet;
    // Fits the label into about 560x400 px: for a 70x37 mm label, 560/70 = 8 and 400/37 ≈ 10.8, so
    // the zoom becomes 8 px/mm.
    m_canvas->setZoom(std::min(560 / g.labelWidth, 400 / g.labelHeight));
}

bool TemplateDesignerForm::save()
{
    QString error;
    if (!m_editor->save(m_path, &error)) {
        ShowError(error);
        return false;
    }
    // m_saved stays true for the rest of the session, so designTemplate reports a save even if the
    // dialog is cancelled later.
    m_saved = true;
    return true;
}

void TemplateDesignerForm::reject()
{
    // Cancel, Esc and the close button all arrive here; with modifications, a refused confirmation
    // keeps the dialog open.
    if (m_editor->isModified() && !Confirm(QStringLiteral("模板已修改，是否放弃所做的修改？")))
        return;
    QDialog::reject();
}

bool TemplateDesignerForm::designTemplate(QWidget* parent, const QString& templatePath)
{
    TemplateDesignerForm form(parent);
    // openTemplate has already shown the load error, so the dialog never appears and false is
    // returned.
    if (!form.openTemplate(templatePath))
        return false;
    form.exec();
    return form.m_saved;
}

QWidget* TemplateDesignerForm::buildItemPanel()
{
    m_itemBox = new QGroupBox(this);
    m_itemBox->setFlat(true);
    auto* f = new QFormLayout(m_itemBox);
    m_type = new QLabel(m_itemBox);
    f->addRow(QStringLiteral("类型："), m_type);
    m_field = new QComboBox(m_itemBox);
    m_field->setObjectName(QStringLiteral("ItemField"));
    m_field->setEditable(true);
    // NoInsert keeps typed field names out of the list, which holds only the sample's keys.
    m_field->setInsertPolicy(QComboBox::NoInsert);
    f->addRow(QStringLiteral("字段(&F)："), m_field);
    m_expression = new QLineEdit(m_itemBox);
    m_expression->setObjectName(QStringLiteral("ItemExpression"));
    m_expression->setPlaceholderText(QStringLiteral("如 CorpName 或 GetBookCodePart(BookCode, 1)"));
    f->addRow(QStringLiteral("表达式(&E)："), m_expression);
    // The size boxes accept negative values because a line's width and height are its end point
    // minus its start, which can point up or left.
    m_x = mmBox(m_itemBox, -500, 1000, QStringLiteral("ItemX"));
    m_y = mmBox(m_itemBox, -500, 1000, QStringLiteral("ItemY"));
    m_w = mmBox(m_itemBox, -500, 1000, QStringLiteral("ItemW"));
    m_h = mmBox(m_itemBox, -500, 1000, QStringLiteral("ItemH"));
    addRow(f, QStringLiteral("位置 X/Y(&X)："), {m_x, m_y});
    addRow(f, QStringLiteral("宽/高(&W)："), {m_w, m_h});
    m_fontSize = new QDoubleSpinBox(m_itemBox);
    m_fontSize->setObjectName(QStringLiteral("ItemFontSize"));
    m_fontSize->setRange(3, 72);
    m_fontSize->setDecimals(1);
    m_fontSize->setSuffix(QStringLiteral(" 磅"));
    m_fontSize->setKeyboardTracking(false);
    m_bold = new QCheckBox(QStringLiteral("粗体"), m_itemBox);
    addRow(f, QStringLiteral("字号(&Z)："), {m_fontSize, m_bold});
    m_align = new QComboBox(m_itemBox);
    // Each entry carries its Qt alignment flag as data, which itemEdited reads back and
    // refreshItemPanel matches with findData.
    m_align->addItem(QStringLiteral("左对齐"), int(Qt::AlignLeft));
    m_align->addItem(QStringLiteral("居中"), int(Qt::AlignHCenter));
    m_align->addItem(QStringLiteral("右对齐"), int(Qt::AlignRight));
    m_wrap = new QCheckBox(QStringLiteral("自动换行"), m_itemBox);
    addRow(f, QStringLiteral("对齐(&A)："), {m_align, m_wrap});
    m_symbology = new QComboBox(m_itemBox);
    m_symbology->setObjectName(QStringLiteral("ItemSymbology"));
    m_symbology->addItem(QStringLiteral("Code 128"), int(Symbology::Code128));
    m_symbology->addItem(QStringLiteral("Code 39"), int(Symbology::Code39));
    m_symbology->addItem(QStringLiteral("EAN-13"), int(Symbology::Ean13));
    m_symbology->addItem(QStringLiteral("QR 码"), int(Symbology::Qr));
    m_showText = new QCheckBox(QStringLiteral("显示文字"), m_itemBox);
    addRow(f, QStringLiteral("条码类型(&M)："), {m_symbology, m_showText});
    m_penWidth = mmBox(m_itemBox, 0.05, 5, QStringLiteral("ItemPenWidth"));
    m_penWidth->setSingleStep(0.1);
    f->addRow(QStringLiteral("线宽(&H)："), m_penWidth);

    // Every control calls itemEdited, which rebuilds the whole item from all the controls.
    for (QDoubleSpinBox* b : {m_x, m_y, m_w, m_h, m_fontSize, m_penWidth})
        connect(b, &QDoubleSpinBox::valueChanged, this, &TemplateDesignerForm::itemEdited);
    for (QCheckBox* c : {m_bold, m_wrap, m_showText})
        connect(c, &QCheckBox::toggled, this, &TemplateDesignerForm::itemEdited);
    for (QComboBox* c : {m_align, m_symbology})
        connect(c, &QComboBox::currentIndexChanged, this, &TemplateDesignerForm::itemEdited);
    connect(m_field, &QComboBox::currentTextChanged, this, &TemplateDesignerForm::itemEdited);
    // The expression commits on editingFinished, once per edit rather than once per keystroke.
    connect(m_expression, &QLineEdit::editingFinished, this, &TemplateDesignerForm::itemEdited);
    // Disabled until something is selected; refreshItemPanel enables it.
    m_itemBox->setEnabled(false);
    return m_itemBox;
}

QWidget* TemplateDesignerForm::buildSheetPanel()
{
    auto* box = new QGroupBox(this);
    box->setFlat(true);
    auto* f = new QFormLayout(box);
    m_name = new QLineEdit(box);
    m_name->setObjectName(QStringLiteral("TemplateName"));
    f->addRow(QStringLiteral("模板名称(&N)："), m_name);
    m_stock = new QComboBox(box);
    m_stock->setObjectName(QStringLiteral("SheetStock"));
    m_stock->setEditable(true);
    m_stock->setInsertPolicy(QComboBox::NoInsert);
    m_stock->setMaxVisibleItems(20);
    // Entry 0 is the custom choice, so entry i stands for availableSheets()[i-1], which
    // chooseSheet relies on.
    m_stock->addItem(QStringLiteral("（自定义）"));
    for (const SheetChoice& c : availableSheets())
        m_stock->addItem(c.title());
    // Typing any part of a brand or part number lists the matching stocks in a popup.
    m_stock->completer()->setFilterMode(Qt::MatchContains);
    m_stock->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_stock->lineEdit()->setPlaceholderText(QStringLiteral("输入品牌或型号，如 Avery L7160"));
    f->addRow(QStringLiteral("标准标签纸(&G)："), m_stock);
    // activated fires only when the user picks an entry, not when the index is set from code.
    connect(m_stock, &QComboBox::activated, this, &TemplateDesignerForm::chooseSheet);

    m_pageW = mmBox(box, 10, 2000, QStringLiteral("PageWidth"));
    m_pageH = mmBox(box, 10, 5000, QStringLiteral("PageHeight"));
    m_marginL = mmBox(box, 0, 500, QStringLiteral("MarginLeft"));
    m_marginT = mmBox(box, 0, 500, QStringLiteral("MarginTop"));
    m_labelW = mmBox(box, 1, 2000, QStringLiteral("LabelWidth"));
    m_labelH = mmBox(box, 1, 5000, QStringLiteral("LabelHeight"));
    m_gapX = mmBox(box, 0, 500, QStringLiteral("GapX"));
    m_gapY = mmBox(box, 0, 500, QStringLiteral("GapY"));
    m_columns = new QSpinBox(box);
    m_rows = new QSpinBox(box);
    for (QSpinBox* s : {m_columns, m_rows}) {
        s->setRange(1, 100);
        s->setKeyboardTracking(false);
    }
    m_columns->setObjectName(QStringLiteral("Columns"));
    m_rows->setObjectName(QStringLiteral("Rows"));
    addRow(f, QStringLiteral("页宽/页高(&P)："), {m_pageW, m_pageH});
    addRow(f, QStringLiteral("左/上边距(&M)："), {m_marginL, m_marginT});
    addRow(f, QStringLiteral("标签宽/高(&Q)："), {m_labelW, m_labelH});
    addRow(f, QStringLiteral("列数/行数(&U)："), {m_columns, m_rows});
    addRow(f, QStringLiteral("横/纵间距(&A)："), {m_gapX, m_gapY});
    m_roll = new QCheckBox(QStringLiteral("卷筒标签打印机（每页一张）(&J)"), box);
    m_roll->setObjectName(QStringLiteral("RollPrinter"));
    f->addRow(m_roll);

    for (QDoubleSpinBox* b : {m_pageW, m_pageH, m_marginL, m_marginT, m_labelW, m_labelH, m_gapX, m_gapY})
        connect(b, &QDoubleSpinBox::valueChanged, this, &TemplateDesignerForm::sheetEdited);
    for (QSpinBox* s : {m_columns, m_rows})
        connect(s, &QSpinBox::valueChanged, this, &TemplateDesignerForm::sheetEdited);
    connect(m_roll, &QCheckBox::toggled, this, &TemplateDesignerForm::sheetEdited);
    // The name is sent only when editing ends, trimmed, and never during a refresh.
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        if (!m_refreshing)
            m_editor->setName(m_name->text().trimmed());
    });
    return box;
}

void TemplateDesignerForm::refreshItemPanel()
{
    // m_refreshing is held for the whole refresh, so the setValue, setChecked and setCurrentIndex
    // calls below don't run itemEdited.
    m_refreshing = true;
    const int sel = m_editor->selected();
    m_itemBox->setEnabled(sel >= 0);
    if (sel >= 0) {
        const LabelItem& it = m_editor->labelTemplate().items.at(sel);
        // Text and barcode items share the field, expression and font size controls; picture items
        // use only the field.
        const bool textual = it.type == ItemType::Text || it.type == ItemType::Barcode;
        m_type->setText(QString::fromUtf8(kTypeNames[int(it.type)]));
        m_field->setEditText(it.field);
        m_field->setEnabled(textual || it.type == ItemType::Picture);
        m_expression->setText(it.expression);
        m_expression->setEnabled(textual);
        const QRectF r = m_editor->itemRect(sel);
        const bool line = it.type == ItemType::Line;
        m_x->setValue(it.x);
        m_y->setValue(it.y);
        // A line shows its extent from start to end, which can be negative; other items show the
        // size from itemRect.
        m_w->setValue(line ? it.x2 - it.x : r.width());
        m_h->setValue(line ? it.y2 - it.y : r.height());
        m_fontSize->setValue(it.fontSize);
        m_fontSize->setEnabled(textual);
        m_bold->setChecked(it.bold);
        m_bold->setEnabled(it.type == ItemType::Text);
        // A value that findData doesn't find (-1) falls back to the first entry.
        m_align->setCurrentIndex(std::max(0, m_align->findData(int(it.align))));
        m_align->setEnabled(it.type == ItemType::Text);
        m_wrap->setChecked(it.wrap);
        m_wrap->setEnabled(it.type == ItemType::Text);
        m_symbology->setCurrentIndex(std::max(0, m_symbology->findData(int(it.symbology))));
        m_symbology->setEnabled(it.type == ItemType::Barcode);
        m_showText->setChecked(it.showText);
        m_showText->setEnabled(it.type == ItemType::Barcode);
        // Controls that don't apply still receive the item's values, so itemEdited writes them
        // back unchanged.
        m_penWidth->setValue(it.penWidth);
        m_penWidth->setEnabled(line || it.type == ItemType::Rect);
    } else {
        m_type->setText(QStringLiteral("（未选中项目）"));
    }
    m_refreshing = false;
}

void TemplateDesignerForm::itemEdited()
{
    const int sel = m_editor->selected();
    if (m_refreshing || sel < 0)
        return;
    // Starts from a copy of the stored item, so members without a control keep their values.
    LabelItem it = m_editor->labelTemplate().items.at(sel);
    it.field = m_field->currentText().trimmed();
    it.expression = m_expression->text().trimmed();
    // A line stores its end point as start plus size: x 10 with width 30 gives x2 = 40. Other
    // items are held to at least 1 mm, so typing 0.4 stores 1.
    if (it.type == ItemType::Line) {
        it.x2 = m_x->value() + m_w->value();
        it.y2 = m_y->value() + m_h->value();
    } else {
        it.w = std::max(1.0, m_w->value());
        it.h = std::max(1.0, m_h->value());
    }
    it.x = m_x->value();
    it.y = m_y->value();
    it.fontSize = m_fontSize->value();
    it.bold = m_bold->isChecked();
    it.align = Qt::Alignment(m_align->currentData().toInt());
    it.wrap = m_wrap->isChecked();
    it.symbology = Symbology(m_symbology->currentData().toInt());
    it.showText = m_showText->isChecked();
    it.penWidth = m_penWidth->value();
    // Compares the two items by serialising each one alone in a template, so setItem runs only
    // when something really differs.
    const LabelItem& old = m_editor->labelTemplate().items.at(sel);
    if (labelTemplateToJson({{}, {}, {old}}) != labelTemplateToJson({{}, {}, {it}}))
        m_editor->setItem(sel, it);
}

void TemplateDesignerForm::refreshSheetPanel()
{
    m_refreshing = true;
    const LabelTemplate& t = m_editor->labelTemplate();
    const SheetGeometry& g = t.sheet;
    // The name field isn't overwritten while the user is typing in it.
    if (!m_name->hasFocus())
        m_name->setText(t.name);
    m_pageW->setValue(g.pageWidth);
    m_pageH->setValue(g.pageHeight);
    m_marginL->setValue(g.marginLeft);
    m_marginT->setValue(g.marginTop);
    m_labelW->setValue(g.labelWidth);
    m_labelH->setValue(g.labelHeight);
    m_columns->setValue(g.columns);
    m_rows->setValue(g.rows);
    m_gapX->setValue(g.gapX);
    m_gapY->setValue(g.gapY);
    // The roll box is derived rather than stored: one label per page, a page the size of the label
    // and no margins, e.g. a 50x30 mm label on a 50x30 mm page laid out 1x1.
    const bool roll = g.labelsPerPage() == 1 && g.pageWidth == g.labelWidth &&
                      g.pageHeight == g.labelHeight && g.marginLeft == 0 && g.marginTop == 0;
    m_roll->setChecked(roll);
    // In roll mode only the label size stays editable, and the page follows it.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pageW, m_pageH, m_marginL, m_marginT, m_columns,
                                                      m_rows, m_gapX, m_gapY})
        w->setEnabled(!roll);
    m_refreshing = false;
}

void TemplateDesignerForm::sheetEdited()
{
    if (m_refreshing)
        return;
    // The geometry is rebuilt from the controls rather than edited in place, so each call reflects
    // every field at once.
    SheetGeometry g;
    g.labelWidth = m_labelW->value();
    g.labelHeight = m_labelH->value();
    if (m_roll->isChecked()) {
        // Roll mode gives a page the size of one label with one column, one row and no margins or
        // gaps; every other member keeps its default from the aggregate.
        g = SheetGeometry{g.labelWidth, g.labelHeight, 0, 0, g.labelWidth, g.labelHeight, 1, 1, 0, 0};
    } else {
        g.pageWidth = m_pageW->value();
        g.pageHeight = m_pageH->value();
        g.marginLeft = m_marginL->value();
        g.marginTop = m_marginT->value();
        g.columns = m_columns->value();
        g.rows = m_rows->value();
        g.gapX = m_gapX->value();
        g.gapY = m_gapY->value();
        const SheetGeometry& old = m_editor->labelTemplate().sheet;
        g.moreLayouts = old.moreLayouts; // a stock's further grids stay as chosen
        // Only unchecking the roll box on a template with one label per page switches to an A4
        // sheet; other edits keep the page as typed.
        if (!m_roll->isChecked() && old.labelsPerPage() == 1 && sender() == m_roll) {
            g.pageWidth = 210; // leaving the roll: back to an A4 sheet
            g.pageHeight = 297;
            // Fills a 200x287 mm area and centres it: a 70x37 mm label gives 2 columns and 7 rows,
            // with margins (210-140)/2 = 35 and (297-259)/2 = 19 mm.
            g.columns = std::max(1, int(200 / g.labelWidth));
            g.rows = std::max(1, int(287 / g.labelHeight));
            g.marginLeft = (210 - g.columns * g.labelWidth) / 2;
            g.marginTop = (297 - g.rows * g.labelHeight) / 2;
        }
    }
    m_editor->setSheet(g);
}

void TemplateDesignerForm::chooseSheet(int index)
{
    // Index 0 (the custom entry) and any index outside the list are ignored.
    if (index <= 0 || index > availableSheets().size())
        return;
    const SheetChoice& c = availableSheets().at(index - 1);
    // The stock's brand and part go into the change's text, and the zoom is refitted to the new
    // label size.
    m_editor->setSheet(c.sheet, QStringLiteral("选用 %1 %2").arg(c.brand, c.part));
    fitLabel();
}

void TemplateDesignerForm::refreshSheetPreview()
{
    // Returns early while the preview label hasn't been created yet.
    if (!m_sheetPreview)
        return;
    const LabelTemplate& t = m_editor->labelTemplate();
    const SheetGeometry& g = t.sheet;
    // Fits the page into 420x250 px: for A4, 420/210 = 2 and 250/297 ≈ 0.84, so the scale is 0.84
    // px/mm and the image about 176x250.
    const double scale = std::min(420 / g.pageWidth, 250 / g.pageHeight); // px per mm
    QImage img(QSize(int(g.pageWidth * scale), int(g.pageHeight * scale)), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QList<PrintRecord> records;
    // At most 200 copies of the sample are rendered, whatever the sheet holds.
    const int n = std::min(g.labelsPerPage(), 200);
    for (int i = 0; i < n; ++i)
        records << m_sample;
    // The resolution passed is in pixels per inch, i.e. pixels per mm times 25.4.
    renderLabels(p, scale * 25.4, t, records, m_ctx, 1, [] { return false; });
    p.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 0));
    // Every cell is outlined, even past the 200 rendered; a pen width of 0 draws cosmetic
    // one-pixel lines.
    for (int cell = 0; cell < g.labelsPerPage(); ++cell)
        p.drawRect(QRectF(g.cellX(cell) * scale, g.cellY(cell) * scale, g.labelWidth * scale,
                          g.labelHeight * scale));
    p.setPen(Qt::gray);
    // Shrunk by one pixel so that the right and bottom border lines fall inside the image.
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    p.end();
    m_sheetPreview->setPixmap(QPixmap::fromImage(img));
    m_sheetPreview->setToolTip(QStringLiteral("整页样张：%1 张/页").arg(g.labelsPerPage()));
}

} // namespace dedizo::printing
