#pragma once

#include "core/ui/RecordEditor.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace dedizo {

class Dataset;

// "添加复本条形码": adds copies to the book open in the book editor. A start
// barcode and a count generate consecutive barcodes into the list; the list
// also takes scanned barcodes one a line. One instance serves the whole run.
class CopyCreatorForm : public RecordEditor
{
    Q_OBJECT
public:
    explicit CopyCreatorForm(QWidget* parent = nullptr);

    // The one instance, created on first use.
    static CopyCreatorForm& instance();
    // Resets the fields for the editor's copies and the book's class code.
    void prepare(Dataset* copies, const QString& classCode);
    // prepare + exec.
    int run(Dataset* copies, const QString& classCode, QWidget* over);

    QLineEdit* EditStartBarCode = nullptr;
    QSpinBox* SpinCount = nullptr;
    QPlainTextEdit* MemoBarCodes = nullptr;
    QLabel* LblCount = nullptr;
    QLineEdit* EditBookCode = nullptr;
    QComboBox* CboBookRoom = nullptr;
    QComboBox* CboBookPos = nullptr;
    QLineEdit* EditVolumeInfo = nullptr;
    QLineEdit* EditPrice = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnCancel = nullptr;

public Q_SLOTS:
    void save() override;

private:
    void generate();
    void updateCount();

    Dataset* m_copies = nullptr;
};

} // namespace dedizo
