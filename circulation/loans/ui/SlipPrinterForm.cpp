/*
 * A dialog that edits one workstation's slip-printer settings. The constructor builds the rows,
 * loads the stored SlipPrinterSettings into them and connects the kind combo to updateFields and
 * OK to save. updateFields enables only the fields the chosen kind uses. save reads every field
 * back into a fresh SlipPrinterSettings, writes it to the ConfigManager and accepts the dialog.
 */
#include "circulation/loans/ui/SlipPrinterForm.h"

#include "circulation/loans/SlipPrinter.h"
#include "core/ui/DialogButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo {

namespace {

using Kind = SlipPrinterSettings::Kind;

// One row per printer kind, in the combo's order, because updateFields looks rows up by combo
// index. The hint becomes the target field's placeholder.
const struct
{
    Kind kind;
    const char* caption;
    const char* hint;
} kKinds[] = {
    {Kind::None, "不打印凭条", ""},
    {Kind::Device, "小票打印机（设备文件）", "/dev/usb/lp0"},
    {Kind::Queue, "小票打印机（CUPS 原始队列）", "队列名称，如 receipt"},
    {Kind::System, "系统打印机", "打印机名称，留空为默认打印机"},
};

} // namespace

SlipPrinterForm::SlipPrinterForm(ConfigManager& config, QWidget* parent) : QDialog(parent), m_config(config)
{
    setObjectName(QStringLiteral("TSlipPrinterForm"));
    setWindowTitle(QStringLiteral("小票打印机设置"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    CboKind = new QComboBox(this);
    for (const auto& k : kKinds)
        CboKind->addItem(QString::fromUtf8(k.caption), int(k.kind));
    EditTarget = new QLineEdit(this);
    CboColumns = new QComboBox(this);
    CboColumns->addItem(QStringLiteral("58 毫米（每行 32 字符）"), 32);
    CboColumns->addItem(QStringLiteral("80 毫米（每行 48 字符）"), 48);
    CboColumns->setEditable(false);
    ChkAutomatic = new QCheckBox(QStringLiteral("扫描下一位读者时自动打印上一位读者的凭条"), this);
    form->addRow(QStringLiteral("打印到(&K)："), CboKind);
    form->addRow(QStringLiteral("设备/队列/打印机(&T)："), EditTarget);
    form->addRow(QStringLiteral("纸宽(&W)："), CboColumns);
    form->addRow(QString(), ChkAutomatic);
    lay->addLayout(form);
    lay->addLayout(okCancelRow(this, BtnOK, BtnCancel));

    const SlipPrinterSettings s = SlipPrinterSettings::load(config);
    // A stored kind missing from the list makes findData return -1, and qMax then selects the
    // first row, 不打印凭条.
    CboKind->setCurrentIndex(qMax(0, CboKind->findData(int(s.kind))));
    EditTarget->setText(s.target);
    // A stored width other than 32 or 48, say 42, is kept by adding it as an extra item. Saving
    // without touching the combo then stores 42 again.
    const int columns = CboColumns->findData(s.columns);
    if (columns >= 0) {
        CboColumns->setCurrentIndex(columns);
    } else {
        CboColumns->addItem(QStringLiteral("每行 %1 字符").arg(s.columns), s.columns);
        CboColumns->setCurrentIndex(CboColumns->count() - 1);
    }
    ChkAutomatic->setChecked(s.automatic);
    updateFields();
    connect(CboKind, &QComboBox::currentIndexChanged, this, &SlipPrinterForm::updateFields);
    connect(BtnOK, &QPushButton::clicked, this, &SlipPrinterForm::save);
}

void SlipPrinterForm::updateFields()
{
    // Clamped so an index of -1 (no current item) reads the first row instead of indexing outside
    // kKinds.
    const auto& k = kKinds[qBound(0, CboKind->currentIndex(), int(std::size(kKinds)) - 1)];
    EditTarget->setEnabled(k.kind != Kind::None);
    EditTarget->setPlaceholderText(QString::fromUtf8(k.hint));
    // Paper width matters only for the device and queue kinds. The target and automatic printing
    // are open for every kind except None.
    CboColumns->setEnabled(k.kind == Kind::Device || k.kind == Kind::Queue);
    ChkAutomatic->setEnabled(k.kind != Kind::None);
}

void SlipPrinterForm::save()
{
    SlipPrinterSettings s;
    // The kind comes from the item's data, not its position, so the saved value does not depend on
    // the combo's order.
    s.kind = Kind(CboKind->currentData().toInt());
    s.target = EditTarget->text().trimmed();
    s.columns = CboColumns->currentData().toInt();
    s.automatic = ChkAutomatic->isChecked();
    s.save(m_config);
    accept();
}

} // namespace dedizo
