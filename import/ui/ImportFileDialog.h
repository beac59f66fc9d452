#pragma once

#include "import/ImportSource.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace dedizo {

// "选择文件": the file format and the file to import. On OK the chosen file is
// opened through `open` (which returns an error text, empty on success); a
// failure is shown and the dialog stays, so the user can pick again.
class ImportFileDialog : public QDialog
{
    Q_OBJECT
public:
    using Opener = std::function<QString(ImportFileFormat format, const QString& fileName)>;

    ImportFileDialog(const QList<ImportFileFormat>& formats, ImportFileFormat current,
                     const QString& fileName, Opener open, QWidget* parent = nullptr);

    QListWidget* LstFormats = nullptr;
    QLineEdit* EditFileName = nullptr;
    QPushButton* BtnBrowse = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    ImportFileFormat fileFormat() const;
    QString fileName() const;

    // "name (pattern)" as the list shows a format.
    static QString formatText(ImportFileFormat format);

public Q_SLOTS:
    void browse();
    void confirm();

private:
    QList<ImportFileFormat> m_formats;
    Opener m_open;
};

} // namespace dedizo
