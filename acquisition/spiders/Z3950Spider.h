#pragma once

#include "acquisition/marc/Marc.h"
#include "acquisition/spiders/CatalogSpider.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace dedizo {

// A Z39.50 or SRU target of the catalogue browser ("服务器 Z1" ...).
struct CatalogTarget
{
    QString name;    // what the library calls it ("国家图书馆联合编目中心")
    QString address; // "host:port/database" (Z39.50) or "sru:http://host:port/path"
    QString syntax = QStringLiteral("CNMARC"); // CNMARC, UNIMARC or MARC21
    QString charset; // UTF-8, GB2312 (read as GB18030), MARC-8; empty = decided per record
    QString user;
    QString password; // plain
    bool enabled = false;
    int timeoutSeconds = 30;

    bool isSru() const { return address.startsWith(QLatin1String("sru:"), Qt::CaseInsensitive); }
    // "z3950:HOST:PORT/DB" or "sru:URL" as typed on the command line; nullopt when neither.
    static std::optional<CatalogTarget> fromAdHoc(const QString& text);
};

// The shipped presets: the national library's union cataloguing centre (Chinese
// and Western databases, account required), the CASS union catalogue and the
// Shanghai library. All disabled until the library turns them on.
QList<CatalogTarget> presetCatalogTargets();

// Record decoding, outside any network: ISO 2709 bytes of one record in the
// target's syntax and character set to line form, then to a resource.
Marc z3950RecordToMarc(const QByteArray& iso2709, const CatalogTarget& target);
// MARC 21 records through a small table (020/022, 245, 100/110/245$c, 250, 260/264,
// 300, 490/440, 650, 520, 041/008, 084/050/082).
Resource marc21ToResource(const Marc& marc);
Resource z3950RecordToResource(const QByteArray& iso2709, const CatalogTarget& target);

// Searches a Z39.50 target (bib-1 use 7 ISBN, 8 ISSN, 4 title, 1016 any) or an
// SRU service (the same query as x-pquery) through YAZ's ZOOM. The blocking
// calls run on a worker thread while the caller's events keep running. At most
// 50 records are fetched; every hit is complete, so GetItem takes it from the
// last search (or searches again for a key from an earlier run).
class Z3950Spider : public CatalogSpider
{
public:
    static constexpr int kMaxHits = 50;

    Z3950Spider(const QString& name, const CatalogTarget& target);

    void Search(int field, const QString& value, Resources& result) override;
    void GetItem(const QString& key, Resource& result) override;

    // The PQF query of a search ("@attr 1=7 \"9787...\"").
    static QString queryFor(int field, const QString& value);
    const CatalogTarget& target() const { return m_target; }

private:
    Resources run(const QString& pqf, int first, int count);

    CatalogTarget m_target;
    Resources m_last;
};

} // namespace dedizo
