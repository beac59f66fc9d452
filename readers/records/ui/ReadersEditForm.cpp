/*
 * Edits one reader row of a Dataset in a form of fields, a photograph and card reader buttons. The
 * constructor builds the fields in Enter order into m_fields and tags each line edit with a
 * dataField property naming its column. loadFields copies the current row into the widgets and
 * writeFields copies changed values back; the category, sex, dates and combo boxes are matched by
 * name. save calls writeFields, then SaveReader with the picture manager, and then closes, reloads
 * after an abort or starts a new row.
 */
#include "readers/records/ui/ReadersEditForm.h"

#include "catalogue/inputcode/InputCode.h"
#include "catalogue/refdata/DataDictionary.h"
#include "core/DatabaseError.h"
#include "core/Dataset.h"
#include "core/Prompts.h"
#include "core/UserInfo.h"
#include "core/ui/ActionTags.h"
#include "readers/cardreaders/CardReaders.h"
#include "readers/pictures/ui/PictureBox.h"
#include "readers/records/ReaderRecords.h"
#include "readers/records/ui/ReaderCateCombo.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// Null dates are shown as this minimum, which the date boxes display as a blank; loadFields,
// writeFields and updateWarnings all turn it back into no date.
const QDate NoDate(1900, 1, 1); // the date box shows nothing at its minimum

ReadersEditForm::HistoryHandler& historyHandler()
{
    // A function-local static, so one handler serves every form; each form decides whether
    // BtnHistory shows when it is built, so a handler installed later reaches it only through F12.
    static ReadersEditForm::HistoryHandler handler;
    return handler;
}

QComboBox* editableCombo(QWidget* parent, const QString& listName, int maxLength)
{
    // Typed text is not added to the list, the dictionary values only offer choices, and index -1
    // starts the box empty.
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setMaxLength(maxLength);
    QStringList values;
    DictionaryValues(listName, values);
    combo->addItems(values);
    combo->setCurrentIndex(-1);
    return combo;
}

// Gives the text of a line edit or a combo box; any other widget gives an empty string.
QString text(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    return {};
}

} // namespace

ReadersEditForm::ReadersEditForm(Dataset* readers, QWidget* parent)
    : RecordEditor(parent), m_readers(readers), m_pic(QStringLiteral("Reader"))
{
    setWindowTitle(QStringLiteral("读者信息修改"));
    auto* grid = new QGridLayout;
    // Columns 0 and 2 hold labels and columns 1 and 3 hold the fields, which take the spare width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    int row = 0;
    int col = 0;
    // One field a row, in the order of the form.
    auto place = [&](const QString& label, QWidget* w, bool required = false, bool wide = true) {
        auto* l = new QLabel(label + (required ? QStringLiteral("*：") : QStringLiteral("：")), this);
        if (required)
            l->setStyleSheet(QStringLiteral("color: #c00000"));
        l->setBuddy(w);
        if (wide && col != 0) {
            ++row;
            col = 0;
        }
        grid->addWidget(l, row, col, Qt::AlignRight);
        grid->addWidget(w, row, col + 1, 1, wide ? 3 : 1);
        if (wide || col == 2) {
            ++row;
            col = 0;
        } else {
            col = 2;
        }
        m_fields.append(w);
    };
    auto lineEdit = [this](const QString& field, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setMaxLength(maxLength);
        // loadFields, writeFields and fieldWidget find line edits through this property; widgets
        // without it are handled by name.
        e->setProperty("dataField", field);
        return e;
    };
    // Puts a field and its reader button side by side in one container, which takes one grid cell.
    auto withButton = [this](QWidget* field, QPushButton* button) {
        auto* box = new QWidget(this);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(field, 1);
        h->addWidget(button);
        return box;
    };

    EditReaderName = lineEdit(QStringLiteral("ReaderName"), 20);
    EditReaderInputCode = lineEdit(QStringLiteral("ReaderInputCode"), 20);
    EditReaderCode = lineEdit(QStringLiteral("ReaderCode"), 20);
    EditCardID = lineEdit(QStringLiteral("CardID"), 20);
    BtnReadICCard = new QPushButton(QStringLiteral("从 IC 卡读写器读取信息 (F3)"), this);
    CboReaderCate = new ReaderCateCombo(this);
    CboSex = new QComboBox(this);
    CboSex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    EditBirthDate = new QDateEdit(this);
    EditBirthDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    EditBirthDate->setMinimumDate(NoDate);
    EditBirthDate->setSpecialValueText(QStringLiteral(" "));
    EditBirthDate->setCalendarPopup(true);
    EditExpiryDate = new QDateEdit(this);
    EditExpiryDate->setObjectName(QStringLiteral("EditExpiryDate"));
    EditExpiryDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    EditExpiryDate->setMinimumDate(NoDate);
    EditExpiryDate->setSpecialValueText(QStringLiteral(" "));
    EditExpiryDate->setCalendarPopup(true);
    EditExpiryDate->setToolTip(QStringLiteral("借书证的最后有效日；不填时按读者类别的有效期"));
    CboCorpName = editableCombo(this, QStringLiteral("CorpName"), 40);
    CboDeptName = editableCombo(this, QStringLiteral("DeptName"), 40);
    EditIDCard = lineEdit(QStringLiteral("IDCard"), 18);
    BtnReadIDCard = new QPushButton(QStringLiteral("从身份证阅读器读取信息 (F2)"), this);
    EditWorkCard = lineEdit(QStringLiteral("WorkCard"), 20);
    EditWorkPhone = lineEdit(QStringLiteral("WorkPhone"), 20);
    EditMobilePhone = lineEdit(QStringLiteral("MobilePhone"), 20);
    EditEMail = lineEdit(QStringLiteral("EMail"), 40);
    EditAddress = lineEdit(QStringLiteral("Address"), 50);
    EditMemo = lineEdit(QStringLiteral("Memo"), 50);
    CboHomePhone = new QComboBox(this);
    QStringList rooms;
    DictionaryValues(QStringLiteral("BookRoom"), rooms);
    CboHomePhone->addItem(QString());
    CboHomePhone->addItems(rooms);
    // The empty first item stands for no value; the box is enabled only while HasBookRoom()
    // returns false.
    CboHomePhone->setEnabled(!HasBookRoom());

    place(QStringLiteral("读者姓名"), EditReaderName, true);
    place(QStringLiteral("输入码"), EditReaderInputCode);
    place(QStringLiteral("读者编码"), EditReaderCode);
    place(QStringLiteral("证卡编码"), withButton(EditCardID, BtnReadICCard), false, true);
    // The container is swapped for the line edit itself, so tab order, Enter, loading and writing
    // all see the field, and the reader button never enters m_fields.
    m_fields.last() = EditCardID;
    place(QStringLiteral("读者类别"), CboReaderCate, true);
    place(QStringLiteral("性别"), CboSex);
    place(QStringLiteral("出生日期"), EditBirthDate);
    place(QStringLiteral("工作单位"), CboCorpName);
    place(QStringLiteral("所在部门"), CboDeptName);
    place(QStringLiteral("身份证号"), withButton(EditIDCard, BtnReadIDCard), false, true);
    m_fields.last() = EditIDCard;
    place(QStringLiteral("工作证号"), EditWorkCard);
    place(QStringLiteral("工作电话"), EditWorkPhone);
    place(QStringLiteral("移动电话"), EditMobilePhone);
    place(QStringLiteral("电子邮件"), EditEMail);
    place(QStringLiteral("联系地址"), EditAddress, false, true);
    place(QStringLiteral("备注"), EditMemo, false, true);
    place(QStringLiteral("所在书室"), CboHomePhone);
    place(QStringLiteral("有效期至"), EditExpiryDate);

    // The photograph with its five buttons.
    auto* photo = new QGroupBox(QStringLiteral("照片"), this);
    auto* photoLayout = new QVBoxLayout(photo);
    ImgPhoto = new PictureBox(photo);
    ImgPhoto->setMinimumSize(132, 170);
    ImgPhoto->setManager(&m_pic);
    photoLayout->addWidget(ImgPhoto, 1);
    BtnLoadPhoto = new QPushButton(QStringLiteral("从文件载入照片"), photo);
    BtnPastePhoto = new QPushButton(QStringLiteral("从剪贴板粘贴照片"), photo);
    BtnClearPhoto = new QPushButton(QStringLiteral("清除照片"), photo);
    BtnPreviewPhoto = new QPushButton(QStringLiteral("预览"), photo);
    BtnCapturePhoto = new QPushButton(QStringLiteral("从连接到电脑的摄像设备中采集照片"), photo);
    for (QPushButton* b : {BtnLoadPhoto, BtnPastePhoto, BtnClearPhoto, BtnPreviewPhoto, BtnCapturePhoto}) {
        b->setAutoDefault(false);
        photoLayout->addWidget(b);
    }
    BtnCapturePhoto->setText(QStringLiteral("摄像设备采集"));
    BtnCapturePhoto->setToolTip(QStringLiteral("从连接到电脑的摄像设备中采集照片"));

    PanStatus = new QLabel(QStringLiteral("身份证阅读器：未连接设备"), this);
    PanStatus->setStyleSheet(QStringLiteral("background: #c00000; color: white; padding: 4px;"));
    // Hidden until a card read or the card's photograph reports a problem; each read hides it
    // again first.
    PanStatus->setVisible(false);

    LblWarnings = new QLabel(this);
    LblWarnings->setObjectName(QStringLiteral("LblWarnings"));
    LblWarnings->setStyleSheet(QStringLiteral("color: #c00000;"));
    // Shown only while updateWarnings has something to say.
    LblWarnings->setVisible(false);

    ChkAddNew = new QCheckBox(QStringLiteral("保存后新增(&A)"), this);
    BtnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    BtnHistory = new QPushButton(QStringLiteral("借阅历史(F12)"), this);
    BtnHistory->setObjectName(QStringLiteral("BtnHistory"));
    BtnHistory->setToolTip(QStringLiteral("该读者的全部借阅记录及合计，可导出 Excel (F12)"));
    auto* historyKey = new QAction(this);
    historyKey->setShortcut(QKeySequence(Qt::Key_F12));
    // A window-wide shortcut, so F12 works from any field, even while BtnHistory is hidden;
    // showHistory checks for a handler itself.
    historyKey->setShortcutContext(Qt::WindowShortcut);
    addAction(historyKey);
    connect(historyKey, &QAction::triggered, this, &ReadersEditForm::showHistory);
    BtnHistory->setVisible(bool(historyHandler()));
    setActionTag(BtnSave, TagOperate);
    // No button is default or auto-default, so Enter is left to RecordEditor's field handling
    // instead of pressing a button.
    for (QPushButton* b : {BtnSave, BtnCancel, BtnReadICCard, BtnReadIDCard, BtnHistory}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    setMinimumWidth(640);
    auto* top = new QHBoxLayout;
    top->addLayout(grid, 1);
    top->addWidget(photo);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ChkAddNew);
    buttons->addWidget(BtnHistory);
    buttons->addStretch(1);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(LblWarnings);
    layout->addWidget(PanStatus);
    layout->addLayout(buttons);

    // Tab follows the same order as Enter.
    for (qsizetype i = 1; i < m_fields.size(); ++i)
        setTabOrder(m_fields[i - 1], m_fields[i]);
    for (QWidget* w : std::as_const(m_fields)) {
        watchEnter(w);
        // An editable combo's keys arrive at its line edit, so that line edit is watched too;
        // enterInField maps it back to the combo.
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit())
            watchEnter(c->lineEdit());
    }

    // The warnings depend only on the identity number and the birth date.
    connect(EditIDCard, &QLineEdit::textChanged, this, &ReadersEditForm::updateWarnings);
    connect(EditBirthDate, &QDateEdit::dateChanged, this, &ReadersEditForm::updateWarnings);
    connect(BtnSave, &QPushButton::clicked, this, &ReadersEditForm::save);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnHistory, &QPushButton::clicked, this, &ReadersEditForm::showHistory);
    connect(BtnReadIDCard, &QPushButton::clicked, this, &ReadersEditForm::readIDCard);
    connect(BtnReadICCard, &QPushButton::clicked, this, &ReadersEditForm::readICCard);
    connect(BtnLoadPhoto, &QPushButton::clicked, this, [this] {
        if (!m_pic.Load())
            reportPictureError();
    });
    connect(BtnPastePhoto, &QPushButton::clicked, this, [this] {
        if (!m_pic.Paste())
            reportPictureError();
    });
    connect(BtnClearPhoto, &QPushButton::clicked, this, [this] { m_pic.Delete(); });
    connect(BtnPreviewPhoto, &QPushButton::clicked, this, [this] { m_pic.Preview(); });
    connect(BtnCapturePhoto, &QPushButton::clicked, this, [this] { m_pic.Capture(); });
    connect(EditReaderName, &QLineEdit::textChanged, this, [this](const QString& name) {
        // Only while visible, not loading and in edit state, so the constructor's load and later
        // loads keep the stored input code, while typing a name rewrites it.
        if (isVisible() && !m_loading && m_readers->isEditing())
            EditReaderInputCode->setText(InputCode(name));
    });
    // The dataset asks for a field by name; a name with no widget moves no focus.
    connect(m_readers, &Dataset::focusRequested, this, [this](const QString& field) {
        if (QWidget* w = fieldWidget(field))
            w->setFocus();
    });

    TimerAutoRead = new QTimer(this);
    // Ticks every 1000 ms for the form's whole life; autoRead does nothing while the form is
    // hidden.
    TimerAutoRead->setInterval(1000);
    connect(TimerAutoRead, &QTimer::timeout, this, &ReadersEditForm::autoRead);
    TimerAutoRead->start();

    // The categories must be in the box before loadFields selects one by id.
    CboReaderCate->reload();
    // A row being inserted has no ReaderID yet, so the picture key is 0.
    m_pic.ShowPicture(m_readers->state() == Dataset::State::Insert
                          ? 0
                          : m_readers->value(QStringLiteral("ReaderID")).toInt());
    loadFields();
}

ReadersEditForm::~ReadersEditForm() = default;

QWidget* ReadersEditForm::fieldWidget(const QString& field) const
{
    // Widgets that are not line edits are known by name, and the rest are found by dataField; both
    // comparisons ignore case, and an unknown field gives nullptr.
    if (field.compare(QLatin1String("ReaderCateID"), Qt::CaseInsensitive) == 0)
        return CboReaderCate;
    if (field.compare(QLatin1String("Sex"), Qt::CaseInsensitive) == 0)
        return CboSex;
    if (field.compare(QLatin1String("BirthDate"), Qt::CaseInsensitive) == 0)
        return EditBirthDate;
    if (field.compare(QLatin1String("ExpiryDate"), Qt::CaseInsensitive) == 0)
        return EditExpiryDate;
    if (field.compare(QLatin1String("CorpName"), Qt::CaseInsensitive) == 0)
        return CboCorpName;
    if (field.compare(QLatin1String("DeptName"), Qt::CaseInsensitive) == 0)
        return CboDeptName;
    if (field.compare(QLatin1String("HomePhone"), Qt::CaseInsensitive) == 0)
        return CboHomePhone;
    for (QWidget* w : m_fields)
        if (w->property("dataField").toString().compare(field, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void ReadersEditForm::loadFields()
{
    // On a closed dataset the fields keep whatever they show.
    if (!m_readers->isOpen())
        return;
    // Tells the name handler not to regenerate the input code while the name is set here.
    m_loading = true;
    for (QWidget* w : std::as_const(m_fields)) {
        const QString field = w->property("dataField").toString();
        // Only line edits carry a column; the other widgets are set one by one below.
        if (auto* e = qobject_cast<QLineEdit*>(w); e && !field.isEmpty())
            e->setText(m_readers->text(field));
    }
    CboReaderCate->setCategoryId(m_readers->value(QStringLiteral("ReaderCateID")).toInt());
    const QVariant sex = m_readers->value(QStringLiteral("Sex"));
    // Sex is stored as a bool: true selects 男 (index 0), false selects 女 (index 1), and null
    // leaves nothing selected.
    CboSex->setCurrentIndex(sex.isNull() ? -1 : (sex.toBool() ? 0 : 1));
    const QDate birth = m_readers->value(QStringLiteral("BirthDate")).toDate();
    EditBirthDate->setDate(birth.isValid() ? birth : NoDate);
    const QDate expiry = m_readers->value(QStringLiteral("ExpiryDate")).toDate();
    EditExpiryDate->setDate(expiry.isValid() ? expiry : NoDate);
    CboCorpName->setEditText(m_readers->text(QStringLiteral("CorpName")));
    CboDeptName->setEditText(m_readers->text(QStringLiteral("DeptName")));
    const QString room = m_readers->text(QStringLiteral("HomePhone"));
    // An empty room finds the empty first item; a room missing from the dictionary is appended and
    // selected, so writeFields saves it back unchanged.
    int roomIndex = CboHomePhone->findText(room);
    if (roomIndex < 0 && !room.isEmpty()) {
        CboHomePhone->addItem(room);
        roomIndex = CboHomePhone->count() - 1;
    }
    CboHomePhone->setCurrentIndex(qMax(0, roomIndex));
    m_loading = false;
}

void ReadersEditForm::writeFields()
{
    // Writes a value only when it differs from the row's, treating null and empty text as the
    // same. Example: old null and new "" is skipped, old "A" and new "A" is skipped, old "A" and
    // new null is written.
    auto put = [this](const QString& field, const QVariant& value) {
        const QVariant old = m_readers->value(field);
        const bool bothEmpty =
            (value.isNull() || value.toString().isEmpty()) && (old.isNull() || old.toString().isEmpty());
        if (bothEmpty || (!value.isNull() && !old.isNull() && old == value))
            return;
        m_readers->setValue(field, value);
    };
    auto textValue = [](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); };
    for (QWidget* w : std::as_const(m_fields)) {
        const QString field = w->property("dataField").toString();
        if (!field.isEmpty() && qobject_cast<QLineEdit*>(w))
            put(field, textValue(text(w)));
    }
    const int cate = CboReaderCate->categoryId();
    // No category (0) is stored as null.
    put(QStringLiteral("ReaderCateID"), cate > 0 ? QVariant(cate) : QVariant());
    put(QStringLiteral("Sex"),
        CboSex->currentIndex() < 0 ? QVariant() : QVariant(CboSex->currentIndex() == 0));
    const QDate birth = EditBirthDate->date();
    // NoDate, the blank box, is stored as null.
    put(QStringLiteral("BirthDate"), birth == NoDate ? QVariant() : QVariant(birth));
    const QDate expiry = EditExpiryDate->date();
    put(QStringLiteral("ExpiryDate"), expiry == NoDate ? QVariant() : QVariant(expiry));
    put(QStringLiteral("CorpName"), textValue(CboCorpName->currentText()));
    put(QStringLiteral("DeptName"), textValue(CboDeptName->currentText()));
    put(QStringLiteral("HomePhone"), textValue(CboHomePhone->currentText()));
}

void ReadersEditForm::save()
{
    BtnSave->setFocus();
    // writeFields needs the row in edit or insert state; if the row has left it, edit() puts it
    // back.
    if (!m_readers->isEditing())
        m_readers->edit();
    writeFields();
    try {
        SaveReader(*m_readers, &m_pic);
    } catch (const AbortSilently&) {
        loadFields(); // the stored row, when the user chose to reload it
        // Focus goes to the field the dataset names, if the form has a widget for it.
        if (QWidget* w = fieldWidget(m_readers->focusField()))
            w->setFocus();
        return;
    } catch (const DatabaseError& e) {
        // The form stays open with the values as typed.
        ShowError(e.message());
        return;
    }
    if (ChkAddNew->isChecked()) {
        // With 保存后新增 a new row is appended and loaded, the photograph is cleared with key 0 and
        // the name gets focus; the dialog stays open.
        m_readers->append();
        loadFields();
        m_pic.ShowPicture(0);
        EditReaderName->setFocus();
        return;
    }
    accept();
}

void ReadersEditForm::updateWarnings()
{
    const QDate birth = EditBirthDate->date();
    // A blank birth date is passed as an invalid date; the warnings are joined by spaces, and the
    // label hides when there are none.
    const QStringList warnings =
        ReaderValueWarnings(EditIDCard->text(), birth == NoDate ? QDate() : birth, QDate::currentDate());
    LblWarnings->setText(warnings.join(QLatin1Char(' ')));
    LblWarnings->setVisible(!warnings.isEmpty());
}

void ReadersEditForm::showStatus(const QString& text)
{
    PanStatus->setText(text);
    PanStatus->setVisible(true);
}

void ReadersEditForm::reportPictureError()
{
    // A failure with no error text shows nothing.
    if (!m_pic.errorText().isEmpty())
        ShowWarning(m_pic.errorText());
}

void ReadersEditForm::readIDCard()
{
    // A status left by an earlier failure is hidden first.
    PanStatus->setVisible(false);
    if (!ReadIDCard()) {
        showStatus(IDCardErrorText());
        return;
    }
    // On success every field the card covers is overwritten, and a card without a valid birth date
    // blanks EditBirthDate; a photograph that fails to load is reported after the fields are set.
    const IDCardInfo& card = LastIDCard();
    EditReaderName->setText(card.name);
    CboSex->setCurrentIndex(card.isMale() ? 0 : 1);
    const QDate birth = card.birthDate();
    EditBirthDate->setDate(birth.isValid() ? birth : NoDate);
    EditIDCard->setText(card.idCode);
    EditAddress->setText(card.address);
    if (!m_pic.Load(card.photoPath))
        showStatus(QStringLiteral("身份证阅读器：") + m_pic.errorText());
}

void ReadersEditForm::readICCard()
{
    PanStatus->setVisible(false);
    const QString number = ReadICCardNo();
    if (number.isEmpty()) {
        showStatus(ICCardErrorText());
        return;
    }
    EditCardID->setText(number);
}

void ReadersEditForm::autoRead()
{
    // Reads only into the focused field, only when it is empty and its automatic reading is on,
    // and at most once per tick. Example: with EditIDCard focused and empty and IDCardAutoRead()
    // true, the card is read; the next tick finds text in the field and does nothing.
    if (!isVisible())
        return;
    if (EditIDCard->hasFocus() && EditIDCard->text().isEmpty() && IDCardAutoRead())
        readIDCard();
    else if (EditCardID->hasFocus() && EditCardID->text().isEmpty() && ICCardAutoRead())
        readICCard();
}

bool ReadersEditForm::enterInField(QWidget* w)
{
    // A line edit inside an editable combo is not itself in m_fields, so its combo stands in for
    // it.
    if (w && !m_fields.contains(w) && qobject_cast<QComboBox*>(w->parentWidget()))
        w = w->parentWidget();
    const qsizetype at = m_fields.indexOf(w);
    // Enter in EditCardID moves to CboReaderCate, skipping BtnReadICCard; from the last field, or
    // from a widget not in the list, focus moves to the next child. Returning true consumes the
    // key.
    if (at >= 0 && at + 1 < m_fields.size())
        m_fields[at + 1]->setFocus();
    else
        focusNextChild();
    return true;
}

bool ReadersEditForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // F2 and F3 act only in their own fields and are consumed there; all other events, Enter
        // included, go to RecordEditor.
        if (key->key() == Qt::Key_F2 && watched == EditIDCard) {
            readIDCard();
            return true;
        }
        if (key->key() == Qt::Key_F3 && watched == EditCardID) {
            readICCard();
            return true;
        }
    }
    return RecordEditor::eventFilter(watched, event);
}

void ReadersEditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The name gets focus on every show, after the base class has shown the dialog.
    EditReaderName->setFocus();
}

void ReadersEditForm::setHistoryHandler(HistoryHandler handler)
{
    // Replaces the one handler that every form calls.
    historyHandler() = std::move(handler);
}

void ReadersEditForm::showHistory()
{
    // A reader being added has no loans yet.
    const int reader = m_readers->value(QStringLiteral("ReaderID")).toInt();
    // Nothing happens without a handler; a null ReaderID converts to 0 and is skipped as well.
    if (historyHandler() && reader > 0)
        historyHandler()(reader, this);
}

} // namespace dedizo
