#pragma once

#include "acquisition/catalog/CatalogSearch.h"
#include "acquisition/marc/Resource.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace dedizo {

class ConfigManager;

// A failure of the online catalogue service: the connection, a refused request (the text
// is the body the service sent), an answer over the size limit, a time-out or an answer
// that is not the catalogue's JSON.
class KelvGateError : public std::runtime_error
{
public:
    explicit KelvGateError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Where the service is and what the workstation logs in with.
struct KelvGateSettings
{
    QString host;   // base URL ending with "/"
    QString key;    // login field "key"
    QString secret; // login field "data"
    int timeoutMs = 30000;
    qint64 maxAnswerBytes = 20 * 1024 * 1024;
};

// Config.ini section [KelvGate]: URL (default http://localhost:8001/), Key and Secret
// (both scrambled). In debug mode the host is http://127.0.0.1:8001/ whatever the file says.
KelvGateSettings ReadKelvGateSettings(const ConfigManager& config, bool debugMode);
void WriteKelvGateSettings(ConfigManager& config, const KelvGateSettings& settings);
// The base URL with a trailing "/".
QString KelvGateHostUrl(const QString& url);

// What the client needs from the user interface; the library itself has no widgets.
struct KelvGateUi
{
    // Called with true before a request and with false after it, also on failure.
    std::function<void(bool busy)> busy;
    // Shows the records for the user to pick one: the index picked, or -1 when the user
    // closed the window.
    std::function<int(const QList<Resource>& resources)> choose;
};

// Converts a search answer of the service (a JSON array of records) into resources.
// Raises KelvGateError naming the record and member for anything of the wrong shape.
QList<Resource> ResourcesFromWire(const QByteArray& body);
// "图书", "期刊" ... for the service's numeric resource type.
QString ResourceTypeFromCode(int code);

// The client of the online catalogue service. Calls block the caller but keep the windows
// painting; the session lives in the client's cookies.
class KelvGate final : public CatalogSearch
{
public:
    explicit KelvGate(KelvGateSettings settings);
    ~KelvGate() override;

    const KelvGateSettings& settings() const { return m_settings; }
    void setUi(KelvGateUi ui) { m_ui = std::move(ui); }
    static QByteArray userAgent();

    // Opens a session; raises KelvGateError with the answer body on any status but 200.
    void Login();
    // The records matching the value; a 401 logs in and asks once more.
    QList<Resource> Resources(SearchField field, const QString& value);
    // Tells the service which record the user took.
    void Download(const QString& standardNumber, const QString& title);
    // What the book editor calls: true when `resource` was filled. A blank value and an
    // empty result are reported as information and return false; failures raise.
    bool Search(SearchField field, const QString& value, Resource& resource) override;

private:
    struct Answer
    {
        int status = 0;
        QByteArray body;
    };
    Answer get(const QString& path);
    Answer post(const QString& path, const QList<std::pair<QString, QString>>& fields);
    Answer wait(QNetworkReply* reply);
    QNetworkRequest request(const QString& path) const;

    KelvGateSettings m_settings;
    KelvGateUi m_ui;
    std::unique_ptr<QNetworkAccessManager> m_http;
};

// The client of the run, created from Config.ini on first use (debug mode from the
// program's arguments). Replacing it (tests, a changed configuration) drops the old session.
KelvGate& kelvGate();
void setKelvGate(std::unique_ptr<KelvGate> client);

// Every record the service has for the text, without any window or message: for
// `dedizo-cli catalogue search --server online`. Uses kelvGate(), so ConfigManager::instance()
// must be set (or a client installed with setKelvGate) first. Raises KelvGateError.
QList<Resource> KelvGateSearchAll(SearchField field, const QString& text);

} // namespace dedizo
