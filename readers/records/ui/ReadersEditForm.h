#pragma once

#include "readers/pictures/PicManager.h"

#include "core/ui/RecordEditor.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace dedizo {

class Dataset;
class PictureBox;
class ReaderCateCombo;

// "读者信息修改": the reader in the current row of the readers dataset, which
// the caller has put into insert or edit state (and cancels afterwards), with
// the photograph and the card readers. Enter moves on; Enter with Shift,
// Ctrl or Alt saves; F2 in the identity number reads the identity card, F3
// in the card number reads an IC card; with AutoRead set they read by
// themselves every 1000 ms while their empty field has the focus. F12 (or
// 借阅历史) shows the loan history of a reader already saved.
class ReadersEditForm : public RecordEditor
{
    Q_OBJECT
public:
    explicit ReadersEditForm(Dataset* readers, QWidget* parent = nullptr);
    ~ReadersEditForm() override;

    Dataset* dataset() const { return m_readers; }
    PicManager& picManager() { return m_pic; }

    QLineEdit* EditReaderName = nullptr;
    QLineEdit* EditReaderInputCode = nullptr;
    QLineEdit* EditReaderCode = nullptr;
    QLineEdit* EditCardID = nullptr;
    QPushButton* BtnReadICCard = nullptr;
    ReaderCateCombo* CboReaderCate = nullptr;
    QComboBox* CboSex = nullptr;
    QDateEdit* EditBirthDate = nullptr;
    QDateEdit* EditExpiryDate = nullptr; // the card's last day; empty: the category's
    QComboBox* CboCorpName = nullptr;
    QComboBox* CboDeptName = nullptr;
    QLineEdit* EditIDCard = nullptr;
    QPushButton* BtnReadIDCard = nullptr;
    QLineEdit* EditWorkCard = nullptr;
    QLineEdit* EditWorkPhone = nullptr;
    QLineEdit* EditMobilePhone = nullptr;
    QLineEdit* EditEMail = nullptr;
    QLineEdit* EditAddress = nullptr;
    QLineEdit* EditMemo = nullptr;
    QComboBox* CboHomePhone = nullptr;
    PictureBox* ImgPhoto = nullptr;
    QPushButton* BtnLoadPhoto = nullptr;
    QPushButton* BtnPastePhoto = nullptr;
    QPushButton* BtnClearPhoto = nullptr;
    QPushButton* BtnPreviewPhoto = nullptr;
    QPushButton* BtnCapturePhoto = nullptr;
    QCheckBox* ChkAddNew = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHistory = nullptr; // F12
    QLabel* PanStatus = nullptr;
    QLabel* LblWarnings = nullptr; // values that look wrong; the save is not refused
    QTimer* TimerAutoRead = nullptr;

    // The loan history window behind 借阅历史 (F12), installed by circulation;
    // without one the button stays hidden.
    using HistoryHandler = std::function<void(int readerId, QWidget* parent)>;
    static void setHistoryHandler(HistoryHandler handler);
    void showHistory();

    // Reads the row into the fields / the fields into the row.
    void loadFields();
    void writeFields();

public Q_SLOTS:
    void save() override;
    void readIDCard();
    void readICCard();
    // One tick of the automatic reading.
    void autoRead();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // On to the next field of the form (the card buttons are skipped).
    bool enterInField(QWidget* field) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* fieldWidget(const QString& field) const;
    void showStatus(const QString& text);
    void updateWarnings();
    void reportPictureError();

    Dataset* m_readers;
    PicManager m_pic;
    QList<QWidget*> m_fields; // in Enter order
    bool m_loading = false;
};

} // namespace dedizo
