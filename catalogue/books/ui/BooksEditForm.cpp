/*
 * Edits one book title together with its copies in a single dialog. bind registers each data
 * widget under a field name. loadFields and writeFields then move values between those widgets and
 * the current book record in m_session, which also holds the copies dataset and a finder dataset
 * used for duplicate checks. Pressing Enter in the ISBN, title, class or publisher field starts a
 * duplicate check or a drop-down lookup. A catalogue fetch writes the form out, lets the session
 * apply the fetched resource, then reloads the form. Saving writes the widgets out and calls the
 * session's Save. It then either starts another new title or closes the dialog.
 */
#include "catalogue/books/ui/BooksEditForm.h"

#include "acquisition/catalog/CatalogSearch.h"
#include "catalogue/books/ui/BookFindForm.h"
#include "catalogue/books/ui/CopyCreatorForm.h"
#include "catalogue/books/ui/CopyEditForm.h"
#include "catalogue/inputcode/InputCode.h"
#include "catalogue/refdata/DataDictionary.h"
#include "catalogue/refdata/ui/DropDownForm.h"
#include "core/ConfigManager.h"
#include "core/DatabaseError.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"
#include "core/RecordChanges.h"
#include "core/RecordDatasets.h"
#include "core/StandardNumberKey.h"
#include "core/UserInfo.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"
#include "core/ui/ToolBarMnemonics.h"
#include "readers/pictures/PicManager.h"
#include "readers/pictures/ui/PictureBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dedizo {

namespace {

QLabel* requiredMark(QWidget* parent)
{
    auto* star = new QLabel(QStringLiteral("*"), parent);
    star->setStyleSheet(QStringLiteral("color: red"));
    star->setToolTip(QStringLiteral("必填项目"));
    return star;
}

QToolButton* editButton(const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    // NoFocus keeps these buttons out of the tab chain, which buildFirstPage builds only from the
    // bound widgets.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Letters typed into the edit appear in upper case.
void upperCase(QLineEdit* edit)
{
    // textEdited fires only for user edits, not for setText, so the setText here does not call the
    // handler again. The cursor position is restored because setText moves the cursor to the end.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const int pos = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(pos);
    });
}
} // namespace

// The session takes the books dataset and the copies and finder members. The setUp calls below
// configure those same datasets.
BooksEditForm::BooksEditForm(Dataset* books, QWidget* parent)
    : RecordEditor(parent), m_session(*books, m_copies, m_finder)
{
    setUpCopies(m_copies, *books);
    setUpBookSearch(m_finder);
    setUpBookCategories(m_classes);
    setUpPublishers(m_publishers);
    // The lists showing the title read it again when it is saved.
    announceSavedRecords(*books, this);
    setWindowTitle(QStringLiteral("书刊信息修改"));
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    auto* first = new QWidget(PageControl);
    auto* second = new QWidget(PageControl);
    PageControl->addTab(first, QStringLiteral("基本信息"));
    PageControl->addTab(second, QStringLiteral("附加信息"));
    layout->addWidget(PageControl, 1);
    buildFirstPage(first);
    buildSecondPage(second);

    auto* bottom = new QHBoxLayout;
    ChkAutoFetch = new QCheckBox(QStringLiteral("自动网络检索录入书刊信息"), this);
    ChkAutoCopyCreator = new QCheckBox(QStringLiteral("自动打开添加复本条形码"), this);
    ChkAutoCopyCreator->setToolTip(QStringLiteral("保存时如果总册数为 0，将自动打开添加复本条形码功能"));
    ChkAddNew = new QCheckBox(QStringLiteral("保存后继续新增"), this);
    for (QCheckBox* c : {ChkAutoFetch, ChkAutoCopyCreator, ChkAddNew}) {
        c->setFocusPolicy(Qt::NoFocus);
        bottom->addWidget(c);
    }
    bottom->addStretch(1);
    BtnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    setActionTag(BtnSave, TagOperate);
    for (QPushButton* b : {BtnSave, BtnCancel}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);
    connect(BtnSave, &QPushButton::clicked, this, &BooksEditForm::save);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Checked by default. While it is checked, an ISBN search goes to the online service;
    // otherwise it opens the search window. Ctrl+F12 toggles it.
    ActionKelvGateSearch = new QAction(QStringLiteral("在线书目服务检索"), this);
    ActionKelvGateSearch->setObjectName(QStringLiteral("ActionKelvGateSearch"));
    ActionKelvGateSearch->setCheckable(true);
    ActionKelvGateSearch->setChecked(true);
    ActionKelvGateSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    // Adding the action to the dialog makes its shortcut work even though no shown menu or toolbar
    // holds it.
    addAction(ActionKelvGateSearch);
    connect(ActionKelvGateSearch, &QAction::toggled, this, &BooksEditForm::applyAutoFetch);

    // Opening.
    Dataset& copies = m_session.copies();
    // These connections refresh the counters when PrepareEditor opens the copies and whenever
    // copies are inserted or removed.
    connect(&copies, &Dataset::opened, this, &BooksEditForm::updateCounters);
    connect(&copies, &Dataset::rowInserted, this, &BooksEditForm::updateCounters);
    connect(&copies, &Dataset::rowRemoved, this, &BooksEditForm::updateCounters);
    // This must run after both pages are built, because it finds combos by the dataField property
    // that bind sets. Combos whose field is not a dictionary category (index < 0) stay empty and
    // accept any typed text.
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        const QString field = combo->property("dataField").toString();
        if (DictionaryCategoryIndex(field) < 0)
            continue;
        QStringList values;
        DictionaryValues(field, values);
        combo->addItems(values);
    }
    // The checkbox is set before toggled is connected, so applyAutoFetch is then called once by
    // hand to match the fetch buttons to the stored setting.
    ConfigManager& config = ConfigManager::instance();
    ChkAutoFetch->setChecked(config.flag(Setting::IsBookDataServer));
    connect(ChkAutoFetch, &QCheckBox::toggled, this, &BooksEditForm::applyAutoFetch);
    applyAutoFetch();
    ChkAutoCopyCreator->setChecked(config.flag(Setting::AutoOpenCopyCreator));
    // PrepareEditor opens the copies and loads the fields. "Continue adding after save" is ticked
    // in advance only for a new title.
    PrepareEditor();
    if (m_session.isNew())
        ChkAddNew->setChecked(true);
    // When HasBookRoom holds, the loan and remaining counters are hidden together with their
    // captions. The total stays visible.
    if (HasBookRoom())
        for (QLabel* l : {LblLoan, LblRemain, LblLoanCaption, LblRemainCaption})
            l->hide();
    resize(980, 720);
}

BooksEditForm::~BooksEditForm()
{
    // Only the copy-creator setting is stored here. The auto-fetch setting is stored in done.
    ConfigManager::instance().setValue(Setting::AutoOpenCopyCreator, ChkAutoCopyCreator->isChecked());
}

// Registers a data widget. Its dataField property is what loadFields, writeFields and the
// dictionary fill read. m_widgets is keyed by the lower-cased field name. m_order fixes the order
// used for loading, writing and the tab chain. For a combo, Enter is also watched on its line
// edit.
QWidget* BooksEditForm::bind(const QString& field, QWidget* widget)
{
    widget->setProperty("dataField", field);
    m_widgets.insert(field.toLower(), widget);
    m_order.append(widget);
    watchEnter(widget);
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        watchEnter(combo->lineEdit());
    return widget;
}

QLineEdit* BooksEditForm::lineEdit(const QString& field, int maxLength)
{
    auto* edit = new QLineEdit(this);
    // A maxLength of 0 or less keeps Qt's default limit. The read-only RegDate and Operator fields
    // are created this way.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    bind(field, edit);
    return edit;
}

QComboBox* BooksEditForm::dictionaryCombo(const QString& field, int maxLength)
{
    auto* combo = new QComboBox(this);
    combo->setEditable(true);
    // NoInsert keeps typed text out of the dictionary list. writeFields still reads whatever was
    // typed, through currentText.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setMaxLength(maxLength);
    bind(field, combo);
    return combo;
}

void BooksEditForm::buildFirstPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    // Columns 0 and 3 hold captions, columns 1 and 4 hold the stretching field widgets, and
    // columns 2 and 5 hold the required-field stars.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    int row = 0;
    int col = 0;
    // Fields flow left to right, two a row, in tab order.
    const auto place = [&](const QString& caption, QWidget* w, bool required = false, bool wide = false) {
        // A wide field always starts a new row, spans columns 1 to 4, and puts its star in column
        // 5.
        if (wide && col != 0) {
            ++row;
            col = 0;
        }
        auto* label = new QLabel(caption, page);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, col);
        grid->addWidget(w, row, col + 1, 1, wide ? 4 : 1);
        if (required)
            grid->addWidget(requiredMark(page), row, wide ? 5 : col + 2);
        // After a left-hand field (col 0) the next one goes to col 3. After a right-hand or wide
        // field a new row begins. Example: ISBN goes to (0,0), title to (0,3) with its star in
        // column 5, and the input code to (1,0).
        if (wide || col != 0) {
            ++row;
            col = 0;
        } else {
            col = 3;
        }
    };
    // Puts an edit and its tool buttons into one zero-margin widget so they share one grid cell.
    // The edit takes the spare width.
    const auto withButtons = [&](QLineEdit* edit, QList<QToolButton*> buttons) {
        auto* box = new QWidget(page);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        h->addWidget(edit, 1);
        for (QToolButton* b : buttons)
            h->addWidget(b);
        return box;
    };

    EditISBN = lineEdit(QStringLiteral("ISBNISSN"), 20);
    BtnISBNCheck = editButton(QStringLiteral("查重"), QStringLiteral("ISBN/ISSN 查重"), page);
    BtnISBNFetch = editButton(QStringLiteral("检索"), QString(), page);
    QWidget* isbnBox = withButtons(EditISBN, {BtnISBNCheck, BtnISBNFetch});
    // A mistyped number is pointed out, not refused: the book in hand may
    // carry a misprinted ISBN, and it is catalogued as printed.
    LblIsbnWarning = new QLabel(isbnBox);
    LblIsbnWarning->setObjectName(QStringLiteral("LblIsbnWarning"));
    LblIsbnWarning->setStyleSheet(QStringLiteral("color: red;"));
    LblIsbnWarning->hide();
    // The warning goes into the same box after the buttons. It stays hidden until the ISBN text
    // produces a warning.
    isbnBox->layout()->addWidget(LblIsbnWarning);
    place(QStringLiteral("ISBN:\n(ISSN)"), isbnBox);
    EditBookName = lineEdit(QStringLiteral("BookName"), 100);
    BtnNameCheck = editButton(QStringLiteral("查重"), QStringLiteral("书刊名称查重"), page);
    BtnNameFetch = editButton(QStringLiteral("检索"), QString(), page);
    place(QStringLiteral("书刊名称:"), withButtons(EditBookName, {BtnNameCheck, BtnNameFetch}), true);
    EditInputCode = lineEdit(QStringLiteral("BookInputCode"), 100);
    place(QStringLiteral("输入码:"), EditInputCode);
    place(QStringLiteral("著者:"), lineEdit(QStringLiteral("Author"), 100), true);
    place(QStringLiteral("馆藏类型:"), dictionaryCombo(QStringLiteral("BookType"), 40), true);
    EditCateCode = lineEdit(QStringLiteral("CateCode"), 20);
    upperCase(EditCateCode);
    auto* cateCodeButton = editButton(QStringLiteral("..."), QStringLiteral("选择或查询分类号"), page);
    EditCateCode->setToolTip(QStringLiteral("选择或查询分类号"));
    place(QStringLiteral("分类号:"), withButtons(EditCateCode, {cateCodeButton}));
    EditCateName = lineEdit(QStringLiteral("CateName"), 100);
    auto* cateNameButton = editButton(QStringLiteral("..."), QStringLiteral("选择或查询分类名称"), page);
    EditCateName->setToolTip(QStringLiteral("选择或查询分类名称"));
    place(QStringLiteral("分类名称:"), withButtons(EditCateName, {cateNameButton}));
    EditPublisher = lineEdit(QStringLiteral("Publisher"), 100);
    auto* publisherButton = editButton(QStringLiteral("..."), QStringLiteral("选择或查询出版单位"), page);
    EditPublisher->setToolTip(QStringLiteral("选择或查询出版单位"));
    place(QStringLiteral("出版单位:"), withButtons(EditPublisher, {publisherButton}));
    place(QStringLiteral("出版地:"), dictionaryCombo(QStringLiteral("PublishPlace"), 50));
    place(QStringLiteral("出版日期:"), lineEdit(QStringLiteral("PublishDate"), 20));
    QLineEdit* price = lineEdit(QStringLiteral("BookPrice"), 20);
    auto* validator = new QDoubleValidator(0, 99999999, 4, price);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    price->setValidator(validator);
    // The numeric flag makes loadFields and writeFields handle the price as a number. A stored
    // 12.50 is shown as "12.5", so typing "12.5" again counts as unchanged.
    price->setProperty("numeric", true);
    place(QStringLiteral("书刊定价:"), price);
    place(QStringLiteral("主题词:"), lineEdit(QStringLiteral("Keywords"), 200));
    place(QStringLiteral("丛编名:"), lineEdit(QStringLiteral("SeriesName"), 100));
    place(QStringLiteral("出版版次:"), dictionaryCombo(QStringLiteral("EditionTime"), 40));
    place(QStringLiteral("书刊语言:"), dictionaryCombo(QStringLiteral("BookLanguage"), 40));
    place(QStringLiteral("载体形态:"), dictionaryCombo(QStringLiteral("BookFaceInfo"), 40));
    place(QStringLiteral("书刊附件:"), dictionaryCombo(QStringLiteral("BookAddons"), 40));
    QLineEdit* cn = lineEdit(QStringLiteral("CN"), 20);
    upperCase(cn);
    place(QStringLiteral("CN 刊号:"), cn);
    place(QStringLiteral("出版周期:"), dictionaryCombo(QStringLiteral("PublishPeriods"), 40));
    place(QStringLiteral("主办单位:"), lineEdit(QStringLiteral("UpDept"), 100));
    auto* memo = new QPlainTextEdit(page);
    // Tab moves to the next field instead of inserting a tab character.
    memo->setTabChangesFocus(true);
    memo->setFixedHeight(48);
    bind(QStringLiteral("Memo"), memo);
    place(QStringLiteral("备注:"), memo, false, true);
    v->addLayout(grid);
    // Covers only the widgets bound so far, which are this page's, in the order they were created.
    // place lays them out in that same order, left to right.
    for (int i = 1; i < m_order.size(); ++i)
        setTabOrder(m_order[i - 1], m_order[i]);

    connect(BtnISBNCheck, &QToolButton::clicked, this, &BooksEditForm::checkIsbn);
    connect(BtnNameCheck, &QToolButton::clicked, this, &BooksEditForm::checkName);
    connect(BtnISBNFetch, &QToolButton::clicked, this,
            [this] { FetchCatalogRecord(sfStandardNumber, EditISBN->text()); });
    connect(BtnNameFetch, &QToolButton::clicked, this,
            [this] { FetchCatalogRecord(sfTitle, EditBookName->text()); });
    connect(cateCodeButton, &QToolButton::clicked, this, [this] { lookupClass(EditCateCode); });
    connect(cateNameButton, &QToolButton::clicked, this, [this] { lookupClass(EditCateName); });
    connect(publisherButton, &QToolButton::clicked, this, &BooksEditForm::lookupPublisher);
    // The warning is refreshed on every change, including text set by loadFields or a fetch.
    connect(EditISBN, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString warning = isbnCheckDigitWarning(text);
        LblIsbnWarning->setText(warning);
        LblIsbnWarning->setVisible(!warning.isEmpty());
    });
    connect(EditBookName, &QLineEdit::textChanged, this, [this](const QString& name) {
        // The input code follows the title only while the user is editing a visible form. It is
        // not updated during loadFields, so loading a record keeps its stored input code.
        if (isVisible() && !m_loading && m_session.books().isEditing())
            EditInputCode->setText(TitleInputCode(name));
    });

    // The copies.
    auto* copiesBar = new QToolBar(page);
    copiesBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    enableToolBarMnemonics(copiesBar);
    CopiesAdd = copiesBar->addAction(QStringLiteral("添加复本条形码  (F5)"));
    CopiesAdd->setShortcut(QKeySequence(Qt::Key_F5));
    // WindowShortcut makes F5 work from any field in the dialog. addAction registers the shortcut
    // with the dialog as well as with the toolbar.
    CopiesAdd->setShortcutContext(Qt::WindowShortcut);
    addAction(CopiesAdd);
    CopiesMod = copiesBar->addAction(QStringLiteral("修改(&M)"));
    CopiesFind = copiesBar->addAction(QStringLiteral("查找(&T)"));
    CopiesDel = copiesBar->addAction(QStringLiteral("删除(&D)"));
    BtnFetch = new QPushButton(QStringLiteral("网络检索"), page);
    BtnFetch->setFocusPolicy(Qt::NoFocus);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(copiesBar, 1);
    barRow->addWidget(BtnFetch);
    v->addLayout(barRow);
    connect(CopiesAdd, &QAction::triggered, this, &BooksEditForm::addCopies);
    connect(CopiesMod, &QAction::triggered, this, &BooksEditForm::editCopy);
    connect(CopiesFind, &QAction::triggered, this, &BooksEditForm::findCopy);
    connect(CopiesDel, &QAction::triggered, this, &BooksEditForm::deleteCopies);
    // This button always searches by ISBN and chooses its source the same way as the ISBN fetch
    // button.
    connect(BtnFetch, &QPushButton::clicked, this,
            [this] { FetchCatalogRecord(sfStandardNumber, EditISBN->text()); });

    GridCopies = new DataGrid(&m_session.copies(), page);
    GridCopies->setMultiSelect(true);
    // Pending copies live in the dataset; a sort by the database would drop them.
    GridCopies->view()->horizontalHeader()->setSectionsClickable(false);
    // ClickFocus keeps the copies grid out of the Tab chain through the fields.
    GridCopies->view()->setFocusPolicy(Qt::ClickFocus);
    // The activated row is made current first, because editCopy passes the dataset to
    // CopyEditForm, not a row.
    connect(GridCopies, &DataGrid::activatedRow, this, [this](int row) {
        m_session.copies().setCurrentRow(row);
        editCopy();
    });
    v->addWidget(GridCopies, 1);
    auto* counters = new QHBoxLayout;
    // captionLabel is optional. The loan and remaining captions are kept so the constructor can
    // hide them with their values.
    const auto counter = [&](const QString& caption, QLabel*& value, QLabel** captionLabel) {
        auto* c = new QLabel(caption, page);
        value = new QLabel(QStringLiteral("0"), page);
        value->setStyleSheet(QStringLiteral("color: blue; font-weight: bold"));
        counters->addWidget(c);
        counters->addWidget(value);
        counters->addSpacing(24);
        if (captionLabel)
            *captionLabel = c;
    };
    counter(QStringLiteral("总册数"), LblTotal, nullptr);
    counter(QStringLiteral("借出册数"), LblLoan, &LblLoanCaption);
    counter(QStringLiteral("剩余册数"), LblRemain, &LblRemainCaption);
    counters->addStretch(1);
    v->addLayout(counters);
}

void BooksEditForm::buildSecondPage(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    auto* intro = new QPlainTextEdit(page);
    intro->setTabChangesFocus(true);
    bind(QStringLiteral("ContentIntro"), intro);
    grid->addWidget(new QLabel(QStringLiteral("内容简介:"), page), 0, 0, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(intro, 0, 1, 1, 3);
    m_pictures = new PicManager(QStringLiteral("Book"), this);
    ImgPicture = new PictureBox(page);
    ImgPicture->setObjectName(QStringLiteral("ImgPicture"));
    ImgPicture->setManager(m_pictures);
    ImgPicture->setPlaceholderText(QStringLiteral("封面图片"));
    ImgPicture->setMinimumSize(180, 240);
    grid->addWidget(ImgPicture, 0, 4, 1, 1);
    auto* buttons = new QVBoxLayout;
    // The order of these four buttons fixes the PictureButtons indexes used by the connections
    // below.
    for (const char* text : {"从文件载入图片", "从剪贴板粘贴图片", "清除图片", "预览"}) {
        auto* b = new QPushButton(QString::fromUtf8(text), page);
        b->setAutoDefault(false);
        PictureButtons << b;
        buttons->addWidget(b);
    }
    connect(PictureButtons[0], &QPushButton::clicked, this, [this] {
        // A failed load or paste with no error text is treated as a silent cancel. A load failure
        // shows as an error; a paste failure only as information.
        if (!m_pictures->Load() && !m_pictures->errorText().isEmpty())
            ShowError(m_pictures->errorText());
    });
    connect(PictureButtons[1], &QPushButton::clicked, this, [this] {
        if (!m_pictures->Paste() && !m_pictures->errorText().isEmpty())
            ShowInfo(m_pictures->errorText());
    });
    connect(PictureButtons[2], &QPushButton::clicked, m_pictures, &PicManager::Delete);
    connect(PictureButtons[3], &QPushButton::clicked, m_pictures, &PicManager::Preview);
    // The session receives the picture update as a callback that takes the book id.
    m_session.setPictureSaver([this](int bookId) { m_pictures->Update(bookId); });
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 5);
    QLineEdit* regDate = lineEdit(QStringLiteral("RegDate"), 0);
    QLineEdit* op = lineEdit(QStringLiteral("Operator"), 0);
    // Because these edits are read-only, writeFields skips them, so they only display stored
    // values.
    for (QLineEdit* e : {regDate, op})
        e->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("登记日期:"), page), 1, 0, Qt::AlignRight);
    grid->addWidget(regDate, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("操作员:"), page), 1, 2, Qt::AlignRight);
    grid->addWidget(op, 1, 3);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

// m_loading is set while the widgets are filled so the title's textChanged handler leaves the
// input code alone. A null value gives empty text. Dates and datetimes are shown as yyyy/MM/dd
// without a time. Numeric fields pass through QString::number, so a stored 25.00 shows as "25".
void BooksEditForm::loadFields()
{
    Dataset& books = m_session.books();
    m_loading = true;
    for (QWidget* w : std::as_const(m_order)) {
        const QString field = w->property("dataField").toString();
        const QVariant v = books.value(field);
        QString text = v.isNull() ? QString() : v.toString();
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
            text = v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
        else if (w->property("numeric").toBool() && !v.isNull())
            text = QString::number(v.toDouble());
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(text);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setEditText(text);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            memo->setPlainText(text);
    }
    m_loading = false;
    // Refreshes the copy counters as well, since a newly loaded title has its own copies.
    updateCounters();
}

// A field is written only when its text differs from the stored value rendered the way loadFields
// renders it, so untouched fields leave the record as it was. Example: a stored null and an empty
// edit compare equal and are skipped. Clearing a field stores null. Read-only line edits are never
// written.
void BooksEditForm::writeFields()
{
    Dataset& books = m_session.books();
    for (QWidget* w : std::as_const(m_order)) {
        QString text;
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (edit->isReadOnly())
                continue;
            text = edit->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            text = combo->currentText();
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            text = memo->toPlainText();
        }
        const QString field = w->property("dataField").toString();
        const QVariant old = books.value(field);
        const bool numeric = w->property("numeric").toBool();
        const QString oldText =
            old.isNull() ? QString() : (numeric ? QString::number(old.toDouble()) : old.toString());
        if (text == oldText)
            continue;
        if (text.isEmpty())
            books.setValue(field, QVariant());
        else
            books.setValue(field, numeric ? QVariant(text.toDouble()) : QVariant(text));
    }
}

void BooksEditForm::applyAutoFetch()
{
    // The ISBN and title fetch buttons are visible only while auto fetch is checked, and their
    // tooltip is the checkbox caption.
    const bool on = ChkAutoFetch->isChecked();
    for (QToolButton* b : {BtnISBNFetch, BtnNameFetch}) {
        b->setVisible(on);
        b->setToolTip(ChkAutoFetch->text());
    }
}

void BooksEditForm::updateCounters()
{
    LblTotal->setText(QString::number(m_session.totalCount()));
    LblLoan->setText(QString::number(m_session.loanCount()));
    LblRemain->setText(QString::number(m_session.remainCount()));
}

void BooksEditForm::PrepareEditor()
{
    PageControl->setCurrentIndex(0);
    EditISBN->setFocus();
    // A new title gets the entry title and a tooltip about scanning or typing the ISBN. An
    // existing title gets the edit title.
    if (m_session.isNew()) {
        setWindowTitle(QStringLiteral("书刊信息录入"));
        EditISBN->setToolTip(QStringLiteral("书刊信息自动录入方法：\r\n有扫描枪：直接扫描 ISBN 条码。\r\n"
                                            "无扫描枪：输入 ISBN 号并回车。"));
    } else {
        setWindowTitle(QStringLiteral("书刊信息修改"));
    }
    // Opening the copies emits opened, which refreshes the counters.
    m_session.OpenCopies();
    GridCopies->applyFieldVisibility();
    // A new title has no id yet, so picture 0 is shown.
    m_pictures->ShowPicture(m_session.isNew() ? 0 : int(m_session.bookId().toLongLong()));
    loadFields();
}

void BooksEditForm::checkIsbn()
{
    duplicateCheck(QStringLiteral("ISBNISSN"), EditISBN, sfStandardNumber);
}

void BooksEditForm::checkName()
{
    duplicateCheck(QStringLiteral("BookName"), EditBookName, sfTitle);
}

// Blank text does nothing. If the session finds matches, the finder dataset is listed. Choosing a
// title switches the session to it through EditExisting and resets the form. With matches, no
// fetch follows, even when the list is closed without a choice. A fetch runs only when nothing
// matched and auto fetch is on.
void BooksEditForm::duplicateCheck(const QString& column, QLineEdit* edit, SearchField fetchField)
{
    if (edit->text().trimmed().isEmpty())
        return;
    if (m_session.FindDuplicates(column, edit->text()) > 0) {
        BookFindForm find(&m_session.finder(), this);
        find.placeOver(this);
        if (find.exec() == QDialog::Accepted) {
            const QVariant id = m_session.finder().value(QStringLiteral("BookID"));
            if (m_session.EditExisting(id))
                PrepareEditor();
        }
        return;
    }
    if (ChkAutoFetch->isChecked())
        FetchCatalogRecord(fetchField, edit->text());
}

void BooksEditForm::FetchCatalogRecord(SearchField field, const QString& text)
{
    // With the ISBN text selected, the next scan or typing replaces it.
    if (field == sfStandardNumber)
        EditISBN->selectAll();
    // Only ISBN searches can go to the online service, and only while that action is checked.
    // Title searches always use the search window.
    const CatalogSource source = field == sfStandardNumber && ActionKelvGateSearch->isChecked()
                                     ? CatalogSource::OnlineService
                                     : CatalogSource::SearchWindow;
    Resource resource;
    try {
        // False from Search ends the fetch with no message, as AbortSilently does. Other
        // exceptions are reported and the form is left unchanged.
        if (!catalogSearch(source).Search(field, text, resource))
            return;
    } catch (const AbortSilently&) {
        return;
    } catch (const std::exception& e) {
        // A source that cannot be reached or answers nonsense leaves the editor as it was.
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // The form is written to the record first, so unsaved typing survives when ApplyResource
    // changes the record and loadFields reloads it. The ISBN as typed is passed along.
    writeFields();
    m_session.ApplyResource(resource, EditISBN->text());
    loadFields();
    // This is set by hand because m_loading suppressed the automatic input-code update during the
    // reload.
    EditInputCode->setText(TitleInputCode(EditBookName->text()));
}

void BooksEditForm::lookupClass(QLineEdit* from)
{
    Dataset& classes = m_classes;
    // The text gets % on both sides and is quoted as an SQL string, so "TP3" matches any code or
    // name containing TP3.
    const QString pattern = QuoteSQL(QLatin1Char('%') + from->text() + QLatin1Char('%'));
    classes.close();
    classes.setSql(
        QStringLiteral("SELECT * FROM BookCate_tab WHERE BookCateCode LIKE %1 OR BookCateName LIKE %1")
            .arg(pattern));
    if (!ShowDropDown(from, classes))
        return;
    // From the code field, both edits are filled. From the name field, only the name is replaced
    // and the code is kept as typed.
    if (from == EditCateCode)
        EditCateCode->setText(classes.text(QStringLiteral("BookCateCode")));
    EditCateName->setText(classes.text(QStringLiteral("BookCateName")));
}

void BooksEditForm::lookupPublisher()
{
    Dataset& publishers = m_publishers;
    const QString pattern = QuoteSQL(QLatin1Char('%') + EditPublisher->text() + QLatin1Char('%'));
    publishers.close();
    publishers.setSql(
        QStringLiteral(
            "SELECT * FROM Publishers_tab WHERE PublisherInputCode LIKE %1 OR PublisherName LIKE %1")
            .arg(pattern));
    if (!ShowDropDown(EditPublisher, publishers))
        return;
    EditPublisher->setText(publishers.text(QStringLiteral("PublisherName")));
    // The publisher's place goes into the PublishPlace widget, but only if that widget is a combo.
    if (auto* place = qobject_cast<QComboBox*>(fieldWidget(QStringLiteral("PublishPlace"))))
        place->setEditText(publishers.text(QStringLiteral("PublisherPlace")));
}

void BooksEditForm::addCopies()
{
    const QString classCode = EditCateCode->text();
    // When m_copyCreator is set, it replaces the shared CopyCreatorForm. Both receive the copies
    // dataset and the current class code. The counters are refreshed afterwards.
    if (m_copyCreator)
        m_copyCreator(&m_session.copies(), classCode);
    else
        CopyCreatorForm::instance().run(&m_session.copies(), classCode, this);
    updateCounters();
}

void BooksEditForm::editCopy()
{
    if (m_session.copies().isEmpty())
        return;
    CopyEditForm editor(&m_session.copies(), this);
    editor.exec();
}

void BooksEditForm::findCopy()
{
    QString barcode;
    if (!InputText(QStringLiteral("查找复本"), QStringLiteral("书刊条码"), barcode) ||
        barcode.trimmed().isEmpty())
        return;
    // The trimmed barcode is looked up. On a match, the located row is selected in the grid. With
    // no match, the selection is left as it was.
    if (m_session.copies().locate(QStringLiteral("BookBarCode"), barcode.trimmed()))
        GridCopies->view()->selectRow(m_session.copies().currentRow());
}

void BooksEditForm::deleteCopies()
{
    const QList<int> rows = GridCopies->selectedRows();
    if (rows.isEmpty()) {
        ShowInfo(QStringLiteral("未选中任何记录。"));
        return;
    }
    if (!Confirm(QStringLiteral("即将删除 %1 条记录，确定吗？").arg(rows.size())))
        return;
    // DeleteCopies returns how many selected rows it left in place. The message says those copies
    // have loan records and points to the copy list.
    const int skipped = m_session.DeleteCopies(rows);
    GridCopies->view()->clearSelection();
    updateCounters();
    if (skipped > 0)
        ShowInfo(QStringLiteral("%1 条记录因存在借阅信息当前无法删除，可在复本列表中操作。").arg(skipped));
}

void BooksEditForm::save()
{
    // With the copy creator option on and no copies, the creator opens first. Saving then goes on
    // with whatever copies it added.
    if (ChkAutoCopyCreator->isChecked() && m_session.copies().isEmpty())
        addCopies();
    BtnSave->setFocus();
    writeFields();
    try {
        m_session.Save();
    } catch (const AbortSilently&) {
        loadFields();
        PageControl->setCurrentIndex(0);
        if (QWidget* w = fieldWidget(m_session.books().focusField()))
            w->setFocus();
        return;
    } catch (const DatabaseError& e) {
        loadFields();
        ShowError(e.message());
        return;
    }
    // With "continue adding" ticked, the dialog stays open on a fresh new title. Otherwise it
    // closes with OK.
    if (ChkAddNew->isChecked()) {
        m_session.StartNext();
        PrepareEditor();
        return;
    }
    accept();
}

void BooksEditForm::saveByKey()
{
    // The save key works only from the first page and is ignored on the second.
    if (PageControl->currentIndex() == 0) {
        BtnSave->setFocus();
        save();
    }
}

bool BooksEditForm::enterInField(QWidget* field)
{
    // Returns true when this form handled Enter. Fields not listed here go to RecordEditor.
    if (field == EditISBN)
        checkIsbn();
    else if (field == EditBookName)
        checkName();
    else if (field == EditCateCode || field == EditCateName)
        lookupClass(static_cast<QLineEdit*>(field));
    else if (field == EditPublisher)
        lookupPublisher();
    else
        return RecordEditor::enterInField(field);
    return true;
}

void BooksEditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only on the first show, and only for a new title, the mouse pointer is moved to the centre
    // of the ISBN field.
    if (!m_activatedOnce) {
        m_activatedOnce = true;
        if (m_session.isNew())
            QCursor::setPos(EditISBN->mapToGlobal(EditISBN->rect().center()));
    }
}

void BooksEditForm::done(int result)
{
    Dataset& copies = m_session.copies();
    // Unless the dialog was accepted, pending copy changes are discarded before the copies dataset
    // is closed. Every exit then closes the helper datasets and stores the auto-fetch setting.
    if (result != Accepted)
        copies.cancelUpdates();
    copies.close();
    m_publishers.close();
    m_classes.close();
    m_session.finder().close();
    ConfigManager::instance().setValue(Setting::IsBookDataServer, ChkAutoFetch->isChecked());
    QDialog::done(result);
}

} // namespace dedizo
