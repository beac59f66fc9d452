#pragma once

#include "acquisition/html/HtmlParser.h"
#include "acquisition/spiders/CatalogHttpClient.h"
#include "acquisition/spiders/CatalogSpider.h"

#include <QDateTime>

namespace dedizo {

// Scraper for web catalogues of the Aleph OPAC kind. One session URL is kept
// and reused for 300 minutes after the last search.
class AlephSpider : public CatalogSpider
{
public:
    static constexpr int kSessionMinutes = 300;

    void Search(int field, const QString& value, Resources& result) override;
    void GetItem(const QString& key, Resource& result) override;

    // The request text as the catalogue expects it: UTF-8 bytes, letters, digits
    // and !$'()*-.@_ unchanged, space as "+", every other byte as %XX.
    static QString encodeRequest(const QString& text);

    QString host() const { return FHost; }
    // Tests move the clock to see the session expire.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    CatalogHttpClient& httpClient() { return FHttpClient; }

protected:
    AlephSpider(const QString& name, const QString& host, const QString& base, const QString& titleCode);

    CatalogHttpClient FHttpClient;
    QString FHostSession;
    QDateTime FSessionDate;
    HtmlElement FNode;
    HtmlElementList FNodes;
    QString FHost;
    QString FBase;
    QString FTitleURLParamName;

private:
    void obtainSession();
    QString getText(const QUrl& url);

    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
};

// The union catalogue (base "UCS01", title code "WTI").
class UCSSpider : public AlephSpider
{
public:
    explicit UCSSpider(const QString& host = defaultHost());
    static QString defaultHost();
};

// The national library's own catalogue (base "NLC01", title code "WTP").
class NLCSpider : public AlephSpider
{
public:
    explicit NLCSpider(const QString& host = defaultHost());
    static QString defaultHost();
};

} // namespace dedizo
