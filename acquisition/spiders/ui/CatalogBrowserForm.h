#pragma once

#include "acquisition/catalog/CatalogSearch.h"
#include "acquisition/spiders/CatalogDownloader.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolButton;

namespace dedizo {

// "书目检索": searches one catalogue source, lists the hits and downloads the
// chosen one. Enter in the search text searches; Enter or a double click in the
// list downloads; Escape closes without a record.
class CatalogBrowserForm : public QDialog
{
    Q_OBJECT
public:
    // `saveServer` receives the server index to keep when the window closes.
    explicit CatalogBrowserForm(CatalogSettings settings, QWidget* parent = nullptr,
                                std::function<void(int)> saveServer = {});
    ~CatalogBrowserForm() override;

    // Runs the window modally with the field fixed and `value` searched at once;
    // true with the downloaded record in `item` when the user took one.
    bool Search(int field, const QString& value, Resource& item);

    // The search of the search button / Enter; does nothing for blank text.
    void DoSearch();
    // The download of the current hit; closes the window with OK.
    void DoDownload();
    // Fills the list as a search does (also the screenshot's sample hits).
    void showHits(const Resources& hits);
    // "服务器设置(&S)": the Z39.50/SRU target list; on OK the list is stored
    // through the saver and the server choice follows it.
    void EditTargets();
    void setTargetsSaver(std::function<void(const QList<CatalogTarget>&)> saver)
    {
        m_saveTargets = std::move(saver);
    }

    CatalogDownloader& downloader() { return *FDownloader; }
    QString statusText() const;
    bool statusVisible() const;

    QComboBox* CboServers = nullptr;
    QComboBox* CboField = nullptr;
    QLineEdit* EditValue = nullptr;
    QToolButton* BtnSearch = nullptr;
    QLabel* LblField = nullptr;
    QLabel* LblValue = nullptr;
    QLabel* LblHint = nullptr;
    QLabel* PanStatus = nullptr;
    QPushButton* BtnSettings = nullptr;
    QPushButton* BtnDownload = nullptr;
    QPushButton* BtnClose = nullptr;
    QTableView* Grid = nullptr;
    QStandardItemModel* CatalogTable = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void setStatus(const QString& text);
    void hideStatus();
    int selectedServer() const;
    void placeStatus();
    void fillServers(int selected);

    std::unique_ptr<CatalogDownloader> FDownloader;
    Resources FCatalogItems;
    Resource FCatalogItem;
    std::function<void(int)> m_saveServer;
    std::function<void(const QList<CatalogTarget>&)> m_saveTargets;
    bool m_searchOnShow = false;
};

// TCatalogBrowser: the book editor's catalogue search window. One window for
// the program's run, created on first use.
class CatalogBrowser final : public CatalogSearch
{
public:
    // `settings` is read when the window is first made.
    explicit CatalogBrowser(std::function<CatalogSettings()> settings,
                            std::function<void(int)> saveServer = {});
    ~CatalogBrowser() override;
    bool Search(SearchField field, const QString& text, Resource& resource) override;
    CatalogBrowserForm* form() const { return m_form.get(); }
    // Stores the target list edited in the window's settings.
    void setTargetsSaver(std::function<void(const QList<CatalogTarget>&)> saver)
    {
        m_saveTargets = std::move(saver);
    }

private:
    std::function<CatalogSettings()> m_settings;
    std::function<void(int)> m_saveServer;
    std::function<void(const QList<CatalogTarget>&)> m_saveTargets;
    std::unique_ptr<CatalogBrowserForm> m_form;
};

// Installs the browser as the editor's search window source (reading
// Config.ini through the run's configuration).
void installCatalogBrowser();

} // namespace dedizo
