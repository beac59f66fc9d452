/*
 * Dialog for picking a file format and a file to import. The list shows the given formats and
 * preselects the current one. The browse button opens a file chooser filtered to the selected
 * format. OK checks the name and then calls the opener, and accepts only when the opener reports
 * no error.
 */
#include "import/ui/ImportFileDialog.h"

#include "core/Prompts.h"
#include "core/ui/DialogButtons.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo {

ImportFileDialog::ImportFileDialog(const QList<ImportFileFormat>& formats, ImportFileFormat current,
                                   const QString& fileName, Opener open, QWidget* parent)
    : QDialog(parent), m_formats(formats), m_open(std::move(open))
{
    setWindowTitle(QStringLiteral("选择文件"));
    auto* layout = new QVBoxLayout(this);
    auto* formatLabel = new QLabel(QStringLiteral("选择文件格式："), this);
    LstFormats = new QListWidget(this);
    for (ImportFileFormat f : formats)
        LstFormats->addItem(formatText(f));
    const int at = formats.indexOf(current);
    // A current format that is not in the list falls back to the first row.
    LstFormats->setCurrentRow(at >= 0 ? at : 0);
    formatLabel->setBuddy(LstFormats);
    // The list is held to four rows plus its frame; for example, 20-pixel rows and a 1-pixel frame
    // give 82 pixels.
    LstFormats->setMaximumHeight(LstFormats->sizeHintForRow(0) * 4 + 2 * LstFormats->frameWidth());
    auto* fileLabel = new QLabel(QStringLiteral("选择要导入的文件："), this);
    EditFileName = new QLineEdit(fileName, this);
    fileLabel->setBuddy(EditFileName);
    BtnBrowse = new QPushButton(QStringLiteral("..."), this);
    BtnBrowse->setFixedWidth(32);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(EditFileName, 1);
    fileRow->addWidget(BtnBrowse);
    layout->addWidget(formatLabel);
    layout->addWidget(LstFormats);
    layout->addWidget(fileLabel);
    layout->addLayout(fileRow);
    layout->addStretch();
    layout->addLayout(okCancelRow(this, BtnOK, BtnCancel));
    connect(BtnBrowse, &QPushButton::clicked, this, &ImportFileDialog::browse);
    connect(BtnOK, &QPushButton::clicked, this, &ImportFileDialog::confirm);
    resize(440, 260);
}

QString ImportFileDialog::formatText(ImportFileFormat format)
{
    return ImportFileFormatName(format) + QStringLiteral(" (") + ImportFileFormatPattern(format) +
           QLatin1Char(')');
}

ImportFileFormat ImportFileDialog::fileFormat() const
{
    const int row = LstFormats->currentRow();
    // With no row selected (row -1) the format is None, and browse then offers only the all-files
    // filter.
    return row >= 0 && row < m_formats.size() ? m_formats[row] : ImportFileFormat::None;
}

QString ImportFileDialog::fileName() const
{
    return EditFileName->text().trimmed();
}

void ImportFileDialog::browse()
{
    const ImportFileFormat format = fileFormat();
    QString filter;
    // The chosen format comes first in the filter so the chooser starts on it, and "全部文件 (*.*)"
    // always follows, as in "name (pattern);;全部文件 (*.*)".
    if (format != ImportFileFormat::None)
        filter = formatText(format) + QStringLiteral(";;");
    filter += QStringLiteral("全部文件 (*.*)");
    const QString file = prompts().openFileName(QStringLiteral("选择文件"), filter);
    // A cancelled chooser returns an empty name, and the typed name is left as it was.
    if (!file.isEmpty())
        EditFileName->setText(file);
}

void ImportFileDialog::confirm()
{
    const QString name = fileName();
    if (name.isEmpty()) {
        ShowInfo(QStringLiteral("请选择要导入的文件。"));
        EditFileName->setFocus();
        return;
    }
    // Only a path that is an existing regular file goes on to the opener; a directory or a missing
    // path stops here with focus back on the name.
    if (!QFileInfo(name).isFile()) {
        ShowInfo(QStringLiteral("您选择的文件不存在。"));
        EditFileName->setFocus();
        return;
    }
    // Without an opener, any existing file is accepted. With one, a non-empty error text is shown
    // and the dialog stays open for another pick, while the opener itself has already kept
    // whatever it opened on success.
    if (m_open) {
        const QString error = m_open(fileFormat(), name);
        if (!error.isEmpty()) {
            ShowError(error);
            return;
        }
    }
    accept();
}

} // namespace dedizo
