/*
 * Scrapes Aleph-style web catalogues by opening a session, running searches and reading full
 * records. obtainSession fetches an options page and stores the search form's action URL in
 * FHostSession. Search calls obtainSession first, restamps FSessionDate, runs a find-b query
 * against that URL and turns the result-table cells into hits. GetItem fetches a hit's full-record
 * page and rebuilds a CNMARC record from its tag and value cells. FNode and FNodes hold the last
 * parsed page and the cells picked from it. UCSSpider and NLCSpider only fix the base, the title
 * find code and the default host.
 */
#include "acquisition/spiders/AlephSpider.h"

#include "acquisition/marc/Marc.h"
#include "acquisition/marc/MarcRecord.h"

#include <cstring>

namespace dedizo {

namespace {

const char kUserAgent[] = "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "Chrome/52.0.2743.82 Safari/537.36";

// Only the first case-insensitive match is replaced, and the text comes back unchanged when `from`
// is absent; "x&FORMAT=999" with from "format=999" becomes "x&format=001".
QString replaceFirstNoCase(QString text, const QString& from, const QString& to)
{
    const qsizetype at = text.indexOf(from, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

AlephSpider::AlephSpider(const QString& name, const QString& host, const QString& base,
                         const QString& titleCode)
    : FHost(host), FBase(base), FTitleURLParamName(titleCode)
{
    setName(name);
    FHttpClient.setServerName(name);
    FHttpClient.setUserAgent(kUserAgent);
    FHttpClient.setTimeout(CatalogHttpClient::kDefaultTimeoutMs);
    while (FHost.endsWith(QLatin1Char('/')))
        FHost.chop(1);
}

// Works on UTF-8 bytes, so a non-ASCII character becomes several escapes; "a b+" gives "a+b%2B",
// and "é" (bytes C3 A9) gives "%C3%A9".
QString AlephSpider::encodeRequest(const QString& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    for (const char c : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        // strchr also matches the terminating NUL, so a zero byte is excluded here and falls
        // through to "%00".
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            std::strchr("!$'()*-.@_", b) != nullptr && b != 0) {
            out.append(QLatin1Char(char(b)));
        } else if (b == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            // The high nibble is written first, then the low one: '+' is 0x2B, so 2 and then 11
            // give "%2B".
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(kHex[b >> 4]));
            out.append(QLatin1Char(kHex[b & 15]));
        }
    }
    return out;
}

QString AlephSpider::getText(const QUrl& url)
{
    return QString::fromUtf8(FHttpClient.get(url));
}

void AlephSpider::obtainSession()
{
    // A session is reused while it exists and fewer than kSessionMinutes have passed since
    // FSessionDate, which Search sets; the first call always fetches, because the date is still
    // invalid.
    if (!FHostSession.isEmpty() && FSessionDate.isValid() &&
        FSessionDate.secsTo(m_now()) < qint64(kSessionMinutes) * 60)
        return;
    // Cached connections are dropped before a new session is fetched, so the options page is not
    // requested over an old socket.
    FHttpClient.close();
    const QUrl url(FHost + QStringLiteral("/F/?func=option-update&file_name=find-b&SHORT_NO_LINES=50&"
                                          "AUTO_FULL=00&SHORT_FORMAT=950"));
    const QString page = getText(url);
    FNode = ParseHtml(page, ignoreQuotesInInput());
    FNodes = FNode.find(u"form[name=form1]");
    const QString action = FNodes.isEmpty() ? QString() : FNodes[0].attributes(u"action").trimmed();
    // Without a form1 action there is no URL to search against, so a CatalogError naming the
    // server and host is thrown and the old session stays as it was.
    if (action.isEmpty())
        throw CatalogError(QStringLiteral("连接服务器失败。%1（%2）没有给出检索页面，请换其它服务器检索。")
                               .arg(name(), FHost));
    // The form's action is normally absolute; a relative one counts from the page.
    FHostSession = FHttpClient.lastUrl().resolved(QUrl(action)).toString();
}

void AlephSpider::Search(int field, const QString& value, Resources& result)
{
    result.clear();
    obtainSession();
    // Stamped after obtainSession, so the session lifetime counts from the latest search rather
    // than from when the session was opened.
    FSessionDate = m_now();

    QString code = QStringLiteral("WRD");
    QString request = value;
    // The find code follows the field: titles use the spider's title code, and an ISBN searches
    // ISB with the text as typed. An ISSN searches ISS with the normalised number, and anything
    // else uses WRD.
    if (field == sfTitle) {
        code = FTitleURLParamName;
    } else if (field == sfStandardNumber) {
        const QString normal = normalizeStandardNumber(value);
        if (isISBN(normal)) {
            code = QStringLiteral("ISB");
        } else if (isISSN(normal)) {
            code = QStringLiteral("ISS");
            request = normal;
        }
    }
    const QString url = FHostSession + QStringLiteral("?func=find-b&local_base=") + FBase +
                        QStringLiteral("&find_code=") + code + QStringLiteral("&request=") +
                        encodeRequest(request);
    QString page = getText(QUrl(url, QUrl::StrictMode));
    // The page's `onKeyPressed=""` sequence is rewritten with a single quote before parsing, which
    // here runs with quote handling fixed to false.
    page.replace(QStringLiteral("onKeyPressed=\"\""), QStringLiteral("onKeyPressed=\""));
    FNode = ParseHtml(page, false);
    FNodes = FNode.find(u"td.td1");

    const QUrl base = FHttpClient.lastUrl();
    int i = 0;
    // A result cell containing one of the two markers starts a new hit. Cells before the first hit
    // are skipped one at a time, and each later group of four cells carries a label in its third
    // cell and the value in its fourth.
    while (i < FNodes.count()) {
        const QString text = FNodes[i].text();
        if (text.contains(QStringLiteral("- 查看 -")) ||
            text.contains(QStringLiteral("Heading : 9917 missing"))) {
            Resource hit;
            const HtmlElementList links = FNodes[i].find(u"a");
            QString href = links.isEmpty() ? QString() : links[0].attributes(u"href");
            href = replaceFirstNoCase(href, QStringLiteral("func=full-set-set"),
                                      QStringLiteral("func=full-set-set_body"));
            href = replaceFirstNoCase(href, QStringLiteral("format=999"), QStringLiteral("format=001"));
            // The link is resolved against the URL the search page actually came from, after
            // redirects; a missing link leaves the hit's url empty.
            hit.url = href.isEmpty() ? href : base.resolved(QUrl(href)).toString();
            result.append(hit);
            i += 4;
        } else if (result.isEmpty()) {
            i += 1;
        } else {
            const QString label = cleanCellText(FNodes[i + 2].text());
            const QString cell = cleanCellText(FNodes[i + 3].text());
            Resource& hit = result.last();
            if (label == QStringLiteral("题名与责任")) {
                // The title stops at the first '/' or '=', whichever comes first; for "Rivers =
                // Flüsse / ed. K" the '=' at 7 wins and the title is "Rivers".
                qsizetype cut = cell.size();
                for (const QChar c : {QLatin1Char('/'), QLatin1Char('=')}) {
                    const qsizetype at = cell.indexOf(c);
                    if (at >= 0 && at < cut)
                        cut = at;
                }
                hit.title = cell.left(cut).trimmed();
            } else if (label == QStringLiteral("著者")) {
                hit.responsibility = cell;
            } else if (label == QStringLiteral("出版项")) {
                hit.publisher = cell;
            } else if (label == QStringLiteral("中图分类号")) {
                hit.classNumber = cell;
            }
            i += 4;
        }
    }
}

void AlephSpider::GetItem(const QString& key, Resource& result)
{
    // The key is the full-record URL produced by Search.
    FNode = ParseHtml(getText(QUrl(key)), ignoreQuotesInInput());
    FNodes = FNode.find(u"td");
    Marc marc;
    marc.Format = mfCNMarc;
    QString pending;
    // A cell with an id attribute starts a line as its text plus '='. Each cell without one
    // appends its text and adds the line so far to the record, so the cells "245" and "10$aRivers"
    // give "245=10$aRivers".
    for (const HtmlElement& cell : FNodes) {
        const QString t = cleanCellText(cell.text());
        if (cell.hasAttribute(u"id")) {
            pending = t + QLatin1Char('=');
        } else {
            pending += t;
            marc.append(pending);
        }
    }
    result = marcToResource(marc);
    // The URL is set after conversion so it holds the key that was fetched.
    result.url = key;
}

UCSSpider::UCSSpider(const QString& host)
    : AlephSpider(QStringLiteral("服务器 A"), host, QStringLiteral("UCS01"), QStringLiteral("WTI"))
{
}

QString UCSSpider::defaultHost()
{
    return QStringLiteral("http://olcc.nlc.cn");
}

NLCSpider::NLCSpider(const QString& host)
    : AlephSpider(QStringLiteral("服务器 B"), host, QStringLiteral("NLC01"), QStringLiteral("WTP"))
{
}

QString NLCSpider::defaultHost()
{
    return QStringLiteral("http://opac.nlc.cn");
}

} // namespace dedizo
