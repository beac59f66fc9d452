#pragma once

#include "opac/OpacCatalogue.h"
#include "opac/ReaderAccount.h"

#include <QByteArray>
#include <QString>

namespace dedizo {

// What every page of the web catalogue shows around its content.
struct PageFrame
{
    QString libraryName;
    bool kiosk = false;
    int kioskIdleSeconds = 60;
    QString readerName; // logged in, else empty
};

// The pages of the web catalogue as HTML in Chinese, from the services' values. Every text
// from the database or the request is escaped; the pages use only the server's own style
// sheet, script and icon, so they work on a network without the internet.
class OpacPages
{
public:
    explicit OpacPages(PageFrame frame) : m_frame(std::move(frame)) {}

    QByteArray start(const FilterChoices& choices, const QList<TitleSummary>& arrivals,
                     const QList<TitleSummary>& popular) const;
    QByteArray results(const OpacQuery& query, const FilterChoices& choices,
                       const SearchResult& result) const;
    QByteArray title(const TitleDetails& details) const;
    QByteArray message(const QString& heading, const QString& text) const;
    QByteArray login(const QString& token, const QString& card, const QString& error) const;
    QByteArray reader(const ReaderInfo& reader, const QList<ReaderLoan>& open,
                      const QList<ReaderLoan>& history, const QDate& today, const QString& token,
                      const QString& notice, bool noticeIsError) const;
    QByteArray password(const QString& token, const QString& error) const;

    // The page title: the library's name and "书目检索".
    QString siteTitle() const;

    static QByteArray styleSheet();
    static QByteArray script();
    // The icon: the first character of the library's name on the house colour.
    static QByteArray favicon(const QString& libraryName);

private:
    QByteArray page(const QString& heading, const QString& body, const QString& searchText = {}) const;
    QString searchForm(const OpacQuery& query, const FilterChoices* choices) const;
    QString titleList(const QList<TitleSummary>& titles) const;

    PageFrame m_frame;
};

// Text as HTML text or a double-quoted attribute value.
QString htmlText(const QString& text);
// The state of a copy as a reader reads it ("借出，应还 2024-05-01").
QString copyStateText(const CopyView& copy);

} // namespace dedizo
