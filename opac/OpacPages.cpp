/*
 * Builds the web catalogue's HTML pages, style sheet, script and icon as UTF-8 bytes. page() wraps
 * every body with the head, a header whose navigation depends on m_frame (kiosk mode, reader
 * name), and the search box. The content builders (start, results, title, message, login, reader,
 * password) share searchForm and titleList. Text taken from records or the request is escaped with
 * htmlText before insertion, and URL parts with enc. Every form that posts carries the caller's
 * token in a hidden field.
 */
#include "opac/OpacPages.h"

#include <QUrl>
#include <QUrlQuery>

namespace dedizo {

// toHtmlEscaped handles &, <, > and the double quote. The single quote is added so a value can
// also sit in a single-quoted attribute without ending it. For example, "O'Neil" becomes
// "O&#39;Neil".
QString htmlText(const QString& text)
{
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return out;
}

namespace {

QString enc(const QString& text)
{
    // Percent-encodes everything except unreserved characters, working on the UTF-8 bytes. The
    // output is plain ASCII, so fromLatin1 reads it exactly. A space becomes %20, and a Chinese
    // character becomes its three encoded bytes.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString dateText(const QDate& d)
{
    // An invalid date, such as the due date of a copy that is not lent, gives an empty string.
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString searchLink(const QString& text)
{
    return QStringLiteral("/search?q=") + enc(text);
}

QString option(const QString& value, const QString& chosen)
{
    // %1 appears twice, so the escaped value is both the attribute and the label. An option whose
    // value equals `chosen` is marked selected, and the empty option is selected when no filter is
    // set.
    return QStringLiteral("<option value=\"%1\"%2>%1</option>")
        .arg(htmlText(value), value == chosen ? QStringLiteral(" selected") : QString());
}

QString tokenField(const QString& token)
{
    // Every form that posts embeds the token through this field, escaped like any other attribute
    // value.
    return QStringLiteral("<input type=\"hidden\" name=\"token\" value=\"%1\">").arg(htmlText(token));
}

} // namespace

QString copyStateText(const CopyView& copy)
{
    // A lent copy with a known due date shows that date. Any other state is shown as stored, or as
    // 未知 when the state is empty.
    if (copy.state == QStringLiteral("借出") && copy.due.isValid())
        return QStringLiteral("借出，应还 %1").arg(dateText(copy.due));
    return copy.state.isEmpty() ? QStringLiteral("未知") : copy.state;
}

namespace {

// The state with its date kept on one line.
QString stateHtml(const CopyView& copy)
{
    QString html = htmlText(copyStateText(copy));
    // dateText yields only digits and hyphens, which escaping leaves unchanged, so the date is
    // still found in the escaped text and can be wrapped in the span.
    if (copy.due.isValid())
        html.replace(dateText(copy.due),
                     QStringLiteral("<span class=\"date\">%1</span>").arg(dateText(copy.due)));
    return html;
}

} // namespace

QString OpacPages::siteTitle() const
{
    // Without a library name the plain title is used. Otherwise the name comes first, separated by
    // a space.
    return m_frame.libraryName.isEmpty() ? QStringLiteral("书目检索")
                                         : m_frame.libraryName + QStringLiteral(" 书目检索");
}

QByteArray OpacPages::page(const QString& heading, const QString& body, const QString& searchText) const
{
    QString nav = QStringLiteral("<a href=\"/\">首页</a>");
    // Kiosk pages have no reader link. Otherwise the link names the logged-in reader, or reads
    // 我的借阅 when no reader is set.
    if (!m_frame.kiosk) {
        nav += m_frame.readerName.isEmpty()
                   ? QStringLiteral("<a href=\"/reader\">我的借阅</a>")
                   : QStringLiteral("<a href=\"/reader\">%1 的借阅</a>").arg(htmlText(m_frame.readerName));
    }
    // A heading gives "heading - site title". The start page passes none and gets the site title
    // alone.
    const QString title = heading.isEmpty() ? siteTitle() : heading + QStringLiteral(" - ") + siteTitle();
    // The multi-argument arg fills %1 to %6 in one pass, so a % in the search text is not read as
    // another placeholder. The body is appended after arg, so it is never scanned for placeholders
    // either. In kiosk mode, %2 adds the class and data-idle that script() reads, and %6 focuses
    // the search box.
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>%1</title><link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">"
                       "<link rel=\"stylesheet\" href=\"/opac.css\"><script src=\"/opac.js\" defer></script>"
                       "</head><body%2><header><a class=\"site\" href=\"/\">%3</a><nav>%4</nav></header>"
                       "<form class=\"box\" action=\"/search\" method=\"get\" role=\"search\">"
                       "<input type=\"search\" name=\"q\" id=\"q\" value=\"%5\" maxlength=\"200\" "
                       "placeholder=\"书名、著者、ISBN 或拼音首字母\"%6>"
                       "<button type=\"submit\">检索</button></form><main>")
            .arg(htmlText(title),
                 m_frame.kiosk
                     ? QStringLiteral(" class=\"kiosk\" data-idle=\"%1\"").arg(m_frame.kioskIdleSeconds)
                     : QString(),
                 htmlText(siteTitle()), nav, htmlText(searchText),
                 m_frame.kiosk ? QStringLiteral(" autofocus") : QString()) +
        body + QStringLiteral("</main></body></html>\n");
    return html.toUtf8();
}

QString OpacPages::searchForm(const OpacQuery& q, const FilterChoices* choices) const
{
    // Without choices no filter form is drawn.
    if (!choices)
        return {};
    // The empty option gets its 全部 label here. The replace finds "></option>" whether or not "
    // selected" was added.
    QString types = option(QString(), q.bookType)
                        .replace(QStringLiteral("></option>"), QStringLiteral(">全部类型</option>"));
    for (const QString& t : choices->bookTypes)
        types += option(t, q.bookType);
    QString rooms =
        option(QString(), q.room).replace(QStringLiteral("></option>"), QStringLiteral(">全部书室</option>"));
    for (const QString& r : choices->rooms)
        rooms += option(r, q.room);
    // The current words travel in a hidden q, so filtering keeps the search. Each field is
    // refilled from the query.
    return QStringLiteral(
               "<form class=\"filters\" action=\"/search\" method=\"get\">"
               "<input type=\"hidden\" name=\"q\" value=\"%1\">"
               "<label>类型 <select name=\"type\">%2</select></label>"
               "<label>书室 <select name=\"room\">%3</select></label>"
               "<label>分类号 <input name=\"class\" value=\"%4\" maxlength=\"20\" size=\"6\"></label>"
               "<label>出版年 <input name=\"year\" value=\"%5\" maxlength=\"4\" size=\"4\" "
               "inputmode=\"numeric\"></label><button type=\"submit\">筛选</button></form>")
        .arg(htmlText(q.text), types, rooms, htmlText(q.classCode), htmlText(q.year));
}

QString OpacPages::titleList(const QList<TitleSummary>& titles) const
{
    QString out = QStringLiteral("<ol class=\"titles\">");
    for (const TitleSummary& t : titles) {
        QStringList meta;
        if (!t.author.isEmpty())
            meta << htmlText(t.author);
        if (!t.publisher.isEmpty())
            meta << htmlText(t.publisher);
        if (!t.publishDate.isEmpty())
            meta << htmlText(t.publishDate);
        // There are three states: no copies at all, some on the shelf (with both counts), or every
        // copy lent.
        const QString shelf =
            t.copies == 0 ? QStringLiteral("<span class=\"none\">暂无馆藏</span>")
            : t.onShelf > 0
                ? QStringLiteral("<span class=\"ok\">在架 %1 / 共 %2 册</span>").arg(t.onShelf).arg(t.copies)
                : QStringLiteral("<span class=\"out\">全部借出 / 共 %1 册</span>").arg(t.copies);
        // The bookId fills %1 on its own. The chained multi-argument arg then fills %2 to %5 in
        // one pass.
        out += QStringLiteral("<li><a class=\"name\" href=\"/title?id=%1\">%2</a><div class=\"meta\">%3</div>"
                              "<div class=\"count\">%4%5</div></li>")
                   .arg(t.bookId)
                   .arg(htmlText(t.name.isEmpty() ? QStringLiteral("（无题名）") : t.name),
                        meta.join(QStringLiteral(" · ")),
                        t.classCode.isEmpty()
                            ? QString()
                            : QStringLiteral("<span class=\"code\">%1</span>").arg(htmlText(t.classCode)),
                        shelf);
    }
    return out + QStringLiteral("</ol>");
}

QByteArray OpacPages::start(const FilterChoices& choices, const QList<TitleSummary>& arrivals,
                            const QList<TitleSummary>& popular) const
{
    // An empty query means no filter is preselected and the text fields are blank.
    QString body = searchForm(OpacQuery{}, &choices);
    body += QStringLiteral("<section><h2>新书通报</h2>");
    // The 30 and 90 in these notes are literals with the same values as OpacCatalogue::kNewDays
    // and kPopularDays, so a change to either needs the same change here.
    body += arrivals.isEmpty() ? QStringLiteral("<p class=\"empty\">最近 30 天没有新登记的书刊。</p>")
                               : titleList(arrivals);
    body += QStringLiteral("</section><section><h2>热门借阅</h2>");
    body += popular.isEmpty() ? QStringLiteral("<p class=\"empty\">最近 90 天还没有借阅。</p>")
                              : titleList(popular);
    body += QStringLiteral("</section>");
    return page(QString(), body);
}

QByteArray OpacPages::results(const OpacQuery& q, const FilterChoices& choices, const SearchResult& r) const
{
    QString body = searchForm(q, &choices);
    // With no matches the page shows only the note: no list and no page links.
    if (r.total == 0) {
        body += QStringLiteral(
            "<p class=\"empty\" id=\"summary\">没有找到相关的书刊。请换个词，或只输入书名中的几个字。</p>");
        return page(QStringLiteral("检索结果"), body, q.text);
    }
    body += QStringLiteral("<p id=\"summary\">共找到 %1 种书刊，第 %2 / %3 页</p>")
                .arg(r.total)
                .arg(r.page)
                .arg(r.pageCount);
    body += titleList(r.titles);
    if (r.pageCount > 1) {
        // Each link repeats the words and every non-empty filter, so paging keeps them. The whole
        // URL is then escaped for the attribute, which turns each & into &amp;.
        auto link = [&](int p, const QString& label) {
            QString url = QStringLiteral("/search?q=") + enc(q.text);
            if (!q.bookType.isEmpty())
                url += QStringLiteral("&type=") + enc(q.bookType);
            if (!q.room.isEmpty())
                url += QStringLiteral("&room=") + enc(q.room);
            if (!q.classCode.isEmpty())
                url += QStringLiteral("&class=") + enc(q.classCode);
            if (!q.year.isEmpty())
                url += QStringLiteral("&year=") + enc(q.year);
            url += QStringLiteral("&page=") + QString::number(p);
            return QStringLiteral("<a href=\"%1\">%2</a>").arg(htmlText(url), label);
        };
        body += QStringLiteral("<nav class=\"pages\">");
        if (r.page > 1)
            body += link(r.page - 1, QStringLiteral("上一页"));
        // The next link stops at min(pageCount, kMaxPage), the same ceiling the catalogue clamps
        // the page to, so no link leads past the last reachable page.
        if (r.page < std::min(r.pageCount, OpacQuery::kMaxPage))
            body += link(r.page + 1, QStringLiteral("下一页"));
        body += QStringLiteral("</nav>");
    }
    return page(QStringLiteral("检索结果"), body, q.text);
}

QByteArray OpacPages::title(const TitleDetails& d) const
{
    const TitleSummary& s = d.summary;
    QString rows;
    // Blank values add no row, so missing fields leave no empty lines. With a link, both the value
    // and the href are escaped.
    auto row = [&rows](const QString& label, const QString& value, const QString& link = {}) {
        if (value.trimmed().isEmpty())
            return;
        rows += link.isEmpty() ? QStringLiteral("<tr><th>%1</th><td>%2</td></tr>").arg(label, htmlText(value))
                               : QStringLiteral("<tr><th>%1</th><td><a href=\"%3\">%2</a></td></tr>")
                                     .arg(label, htmlText(value), htmlText(link));
    };
    // The author's name becomes a search for that name.
    row(QStringLiteral("著者"), s.author, searchLink(s.author));
    row(QStringLiteral("出版单位"), s.publisher);
    row(QStringLiteral("出版地"), d.publishPlace);
    row(QStringLiteral("出版日期"), s.publishDate);
    row(QStringLiteral("ISBN/ISSN"), s.isbn);
    row(QStringLiteral("分类号"),
        s.classCode + (d.className.isEmpty() ? QString() : QStringLiteral(" ") + d.className));
    row(QStringLiteral("馆藏类型"), s.bookType);
    row(QStringLiteral("丛编"), d.series);
    row(QStringLiteral("主题词"), d.keywords);
    row(QStringLiteral("版次"), d.edition);
    row(QStringLiteral("语种"), d.language);
    row(QStringLiteral("载体形态"), d.form);
    row(QStringLiteral("定价"), d.price);
    QString body = QStringLiteral("<h1 id=\"title\">%1</h1><table class=\"details\">%2</table>")
                       .arg(htmlText(s.name), rows);
    if (!d.intro.trimmed().isEmpty())
        body += QStringLiteral("<p class=\"intro\">%1</p>").arg(htmlText(d.intro));
    // These counts come from the summary and cover every copy. The table below lists only the
    // copies loaded, which the catalogue caps at kMaxCopies.
    body += QStringLiteral("<h2>馆藏（共 %1 册，在架 %2 册）</h2>").arg(s.copies).arg(s.onShelf);
    if (d.copies.isEmpty()) {
        body += QStringLiteral("<p class=\"empty\">暂无馆藏。</p>");
    } else {
        body += QStringLiteral(
            "<div class=\"scroll\"><table class=\"copies\" id=\"copies\"><thead><tr><th>条码</th>"
            "<th>索书号</th><th>书室</th><th>架位</th><th>状态</th></tr></thead><tbody>");
        for (const CopyView& c : d.copies) {
            // The class colours the state cell: ok for 可借, out for 借出, and none for anything else.
            const QString cls = c.state == QStringLiteral("可借")   ? QStringLiteral("ok")
                                : c.state == QStringLiteral("借出") ? QStringLiteral("out")
                                                                    : QStringLiteral("none");
            body += QStringLiteral(
                        "<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td class=\"%5\">%6</td></tr>")
                        .arg(htmlText(c.barcode +
                                      (c.volume.isEmpty() ? QString() : QStringLiteral(" ") + c.volume)),
                             htmlText(c.callNumber), htmlText(c.room), htmlText(c.shelf), cls, stateHtml(c));
        }
        body += QStringLiteral("</tbody></table></div>");
    }
    if (!d.byAuthor.isEmpty())
        body += QStringLiteral("<section><h2>同一著者的其他书刊</h2>") + titleList(d.byAuthor) +
                QStringLiteral("</section>");
    if (!d.sameClass.isEmpty())
        body += QStringLiteral("<section><h2>同类书刊</h2>") + titleList(d.sameClass) +
                QStringLiteral("</section>");
    // The page title is the title's own name.
    return page(s.name, body);
}

QByteArray OpacPages::message(const QString& heading, const QString& text) const
{
    return page(
        heading,
        QStringLiteral("<h1>%1</h1><p class=\"empty\">%2</p>").arg(htmlText(heading), htmlText(text)));
}

QByteArray OpacPages::login(const QString& token, const QString& card, const QString& error) const
{
    QString body = QStringLiteral("<h1>读者登录</h1>");
    if (!error.isEmpty())
        body += QStringLiteral("<p class=\"error\" id=\"error\">%1</p>").arg(htmlText(error));
    body += QStringLiteral(
                "<form class=\"login\" action=\"/login\" method=\"post\">%1"
                "<label>证卡编码 <input name=\"card\" id=\"card\" value=\"%2\" maxlength=\"20\" "
                "autocomplete=\"username\" required></label>"
                "<label>密码 <input type=\"password\" name=\"password\" id=\"password\" maxlength=\"64\" "
                "autocomplete=\"current-password\" required></label>"
                "<button type=\"submit\" id=\"login\">登录</button></form>"
                "<p class=\"hint\">没有设置过密码的读者请按本馆的规定输入初始密码，或到借阅台询问。</p>")
                .arg(tokenField(token), htmlText(card));
    return page(QStringLiteral("读者登录"), body);
}

QByteArray OpacPages::reader(const ReaderInfo& r, const QList<ReaderLoan>& open,
                             const QList<ReaderLoan>& history, const QDate& today, const QString& token,
                             const QString& notice, bool noticeIsError) const
{
    QString body =
        QStringLiteral("<h1>%1 的借阅</h1><p class=\"meta\">证卡 %2 · %3 · 可借 %4 册 · 可续借 %5 次"
                       "</p>")
            .arg(htmlText(r.name), htmlText(r.cardId),
                 htmlText(r.category.isEmpty() ? QStringLiteral("未分类读者") : r.category),
                 QString::number(r.limitBooks), QString::number(r.renewTimes));
    if (!notice.isEmpty())
        body += QStringLiteral("<p class=\"%1\" id=\"notice\">%2</p>")
                    .arg(noticeIsError ? QStringLiteral("error") : QStringLiteral("done"), htmlText(notice));
    body += QStringLiteral("<h2>当前借阅（%1 册）</h2>").arg(open.size());
    if (open.isEmpty()) {
        body += QStringLiteral("<p class=\"empty\">目前没有未还的书刊。</p>");
    } else {
        body += QStringLiteral(
            "<div class=\"scroll\"><table class=\"loans\" id=\"loans\"><thead><tr><th>书名</th>"
            "<th>条码</th><th>借出日期</th><th>应还日期</th><th>续借</th><th></th></tr></thead><tbody>");
        for (const ReaderLoan& l : open) {
            // A late loan shows how many days past due it is, from due.daysTo(today). For example,
            // a due date five days before today shows 已逾期 5 天.
            const bool late = l.overdue(today);
            const QString due = late ? QStringLiteral("<span class=\"late\">%1 已逾期 %2 天</span>")
                                           .arg(dateText(l.due))
                                           .arg(l.due.daysTo(today))
                                     : dateText(l.due);
            // Each open loan has its own renew form, posting the copyId with the token.
            // data-barcode reuses %3, the barcode already escaped for the cell.
            body +=
                QStringLiteral("<tr><td><a href=\"/title?id=%1\">%2</a></td><td>%3</td><td>%4</td><td>%5</td>"
                               "<td>%6 次</td><td><form action=\"/renew\" method=\"post\">%7"
                               "<input type=\"hidden\" name=\"copy\" value=\"%8\">"
                               "<button type=\"submit\" class=\"renew\" data-barcode=\"%3\">续借</button>"
                               "</form></td></tr>")
                    .arg(QString::number(l.bookId), htmlText(l.title), htmlText(l.barcode),
                         dateText(l.loanDate), due, QString::number(l.renewed), tokenField(token),
                         QString::number(l.copyId));
        }
        body += QStringLiteral("</tbody></table></div>");
    }
    body += QStringLiteral("<h2>借阅历史</h2>");
    if (history.isEmpty()) {
        body += QStringLiteral("<p class=\"empty\">还没有归还记录。</p>");
    } else {
        body += QStringLiteral(
            "<div class=\"scroll\"><table class=\"loans\" id=\"history\"><thead><tr><th>书名</th>"
            "<th>借出日期</th><th>归还日期</th></tr></thead><tbody>");
        for (const ReaderLoan& l : history)
            body += QStringLiteral("<tr><td><a href=\"/title?id=%1\">%2</a></td><td>%3</td><td>%4</td></tr>")
                        .arg(QString::number(l.bookId), htmlText(l.title), dateText(l.loanDate),
                             dateText(l.returned));
        body += QStringLiteral("</tbody></table></div>");
    }
    // Logging out is a POST that carries the token. Changing the password is a plain link to its
    // form.
    body += QStringLiteral(
                "<div class=\"actions\"><a href=\"/password\">修改密码</a>"
                "<form action=\"/logout\" method=\"post\">%1<button type=\"submit\" id=\"logout\">退出登录"
                "</button></form></div>")
                .arg(tokenField(token));
    return page(QStringLiteral("我的借阅"), body);
}

QByteArray OpacPages::password(const QString& token, const QString& error) const
{
    QString body = QStringLiteral("<h1>修改密码</h1>");
    if (!error.isEmpty())
        body += QStringLiteral("<p class=\"error\" id=\"error\">%1</p>").arg(htmlText(error));
    // minlength and maxlength come from ReaderAccount's limits, so the browser enforces the same
    // bounds before the form is sent.
    body += QStringLiteral(
                "<form class=\"login\" action=\"/password\" method=\"post\">%1"
                "<label>原密码 <input type=\"password\" name=\"old\" maxlength=\"64\" required></label>"
                "<label>新密码 <input type=\"password\" name=\"new\" minlength=\"%2\" maxlength=\"%3\" "
                "autocomplete=\"new-password\" required></label>"
                "<button type=\"submit\">保存</button></form>")
                .arg(tokenField(token))
                .arg(ReaderAccount::kMinPasswordLength)
                .arg(ReaderAccount::kMaxPasswordLength);
    return page(QStringLiteral("修改密码"), body);
}

QByteArray OpacPages::styleSheet()
{
    // Kiosk pages get larger text and a larger search box. Below 600px width, the copies table
    // hides column 4 (架位), and the loans table hides columns 2 and 3 (barcode and loan date).
    return QByteArrayLiteral(
        "*{box-sizing:border-box}"
        "body{margin:0;font-family:\"Noto Sans CJK SC\",\"Noto Sans SC\",\"WenQuanYi Micro Hei\",sans-serif;"
        "color:#1d2a33;background:#f5f7f6;font-size:16px;line-height:1.6}"
        "header{display:flex;flex-wrap:wrap;justify-content:space-between;align-items:center;gap:.5em;"
        "padding:.6em 1em;background:#1f6f5c;color:#fff}"
        "header a{color:#fff;text-decoration:none}.site{font-size:1.25em;font-weight:bold}"
        "nav a{margin-left:1em}"
        ".box{display:flex;gap:.5em;max-width:960px;margin:1em auto;padding:0 1em}"
        ".box input{flex:1;min-width:0;font-size:1.05em;padding:.5em .7em;border:2px solid #1f6f5c;"
        "border-radius:6px}"
        "button{font-size:1em;padding:.45em 1em;border:0;border-radius:6px;background:#1f6f5c;color:#fff;"
        "cursor:pointer}"
        "main{max-width:960px;margin:0 auto;padding:0 1em 2em}"
        "h1{font-size:1.4em;margin:.6em 0;overflow-wrap:anywhere}h2{font-size:1.15em;margin:1.2em 0 .4em}"
        ".filters{display:flex;flex-wrap:wrap;gap:.5em 1em;align-items:center;margin-bottom:.8em;"
        "font-size:.95em}"
        ".filters select,.filters input{font-size:1em;padding:.2em}"
        ".titles{list-style:none;padding:0;margin:0}"
        ".titles li{background:#fff;border-radius:8px;padding:.6em .9em;margin-bottom:.5em;"
        "box-shadow:0 1px 2px rgba(0,0,0,.08)}"
        ".titles .name{font-weight:bold;color:#174f7a;overflow-wrap:anywhere}"
        ".meta{color:#56646c;font-size:.92em;overflow-wrap:anywhere}"
        ".count{font-size:.92em}.code{color:#56646c;margin-right:1em}"
        ".ok{color:#18794e}.out{color:#b04a00}.none{color:#6b6b6b}.late{color:#c0262d;font-weight:bold}"
        ".details th{text-align:left;color:#56646c;font-weight:normal;padding-right:1em;vertical-align:top;"
        "white-space:nowrap}"
        ".details td{overflow-wrap:anywhere}"
        ".scroll{overflow-x:auto}"
        ".copies,.loans{border-collapse:collapse;width:100%;background:#fff}"
        ".copies th,.copies td,.loans th,.loans td{border-bottom:1px solid #dde3e0;padding:.35em .5em;"
        "text-align:left}"
        ".copies th,.loans th{background:#e8efec;white-space:nowrap}"
        ".loans td,.date,button{white-space:nowrap}.loans td:first-child{white-space:normal}"
        ".error{color:#c0262d;font-weight:bold}.done{color:#18794e;font-weight:bold}"
        ".empty,.hint{color:#56646c}"
        ".login{display:flex;flex-direction:column;gap:.7em;max-width:22em}"
        ".login input{font-size:1.05em;padding:.4em;width:100%}"
        ".actions{display:flex;gap:1em;align-items:center;margin-top:1.5em}"
        ".pages{display:flex;gap:1.5em;margin-top:1em}"
        "body.kiosk{font-size:20px}body.kiosk .box input{font-size:1.4em;padding:.7em}"
        "body.kiosk .box button{font-size:1.3em}"
        "@media (max-width:600px){nav a{margin-left:.7em}.box{margin:.7em auto}"
        ".copies th:nth-child(4),.copies td:nth-child(4){display:none}"
        "#loans th:nth-child(2),#loans td:nth-child(2),#loans th:nth-child(3),#loans td:nth-child(3)"
        "{display:none}}\n");
}

QByteArray OpacPages::script()
{
    // Kiosk: back to the start page after the idle time without input.
    return QByteArrayLiteral(
        "(function(){var b=document.body;if(!b||!b.classList.contains('kiosk'))return;"
        "var s=parseInt(b.getAttribute('data-idle'),10)||60,t;"
        "function r(){clearTimeout(t);t=setTimeout(function(){location.href='/';},s*1000);}"
        "['keydown','mousedown','touchstart','input','scroll'].forEach(function(e){"
        "document.addEventListener(e,r,true);});r();})();\n");
}

QByteArray OpacPages::favicon(const QString& libraryName)
{
    // left(1) takes the first UTF-16 unit of the name, or 书 when no name is set. The letter is
    // escaped because it is inserted into the SVG text.
    const QString letter = libraryName.isEmpty() ? QStringLiteral("书") : libraryName.left(1);
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\">"
                          "<rect width=\"64\" height=\"64\" rx=\"12\" fill=\"#1f6f5c\"/>"
                          "<text x=\"32\" y=\"46\" font-size=\"40\" text-anchor=\"middle\" fill=\"#fff\" "
                          "font-family=\"Noto Sans CJK SC,sans-serif\">%1</text></svg>")
        .arg(htmlText(letter))
        .toUtf8();
}

} // namespace dedizo
