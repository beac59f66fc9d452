/*
 * Searches Z39.50 and SRU catalogue targets through YAZ's ZOOM API and turns their records into
 * Resources. Search builds a PQF query with queryFor and hands it to run, which does the network
 * exchange on a worker thread. run then converts each record through z3950RecordToMarc (MARCXML or
 * ISO 2709) and either marc21ToResource or marcToResource. Each hit's url is its query plus "#"
 * and its 1-based position; GetItem finds that key in m_last or runs the query again for that one
 * record.
 */
#include "acquisition/spiders/Z3950Spider.h"

#include "acquisition/marc/Iso2709Reader.h"
#include "acquisition/marc/MarcFormatDetect.h"
#include "acquisition/marc/MarcRecord.h"
#include "acquisition/spiders/WorkerCall.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <yaz/wrbuf.h>
#include <yaz/zoom.h>

#include <memory>

namespace dedizo {

namespace {

bool isMarc21(const CatalogTarget& target)
{
    const QString s = target.syntax.trimmed().toUpper();
    // Only these two names, in any case and with surrounding spaces ignored, mean MARC 21; CNMARC,
    // UNIMARC or an empty syntax give false.
    return s == QLatin1String("MARC21") || s == QLatin1String("USMARC");
}

MarcEncoding encodingOf(const CatalogTarget& target)
{
    // Hyphens are dropped, so "UTF-8" and "UTF8" match alike. Every charset beginning "GB"
    // (GB2312, GBK, GB18030) reads as GBK, and any other value gives Auto.
    const QString c = target.charset.trimmed().toUpper().remove(QLatin1Char('-'));
    if (c == QLatin1String("UTF8"))
        return MarcEncoding::Utf8;
    if (c.startsWith(QLatin1String("GB")))
        return MarcEncoding::Gbk;
    if (c == QLatin1String("MARC8"))
        return MarcEncoding::Marc8;
    return MarcEncoding::Auto;
}

// MARCXML (as SRU services answer) to line form.
Marc marcXmlToMarc(const QByteArray& xml, MarcFormat format)
{
    // Elements are matched by local name, so a namespace prefix does not matter. The lines built
    // are "LDR " plus the leader, tag plus text for control fields, and tag, two indicators and
    // "|code value" pairs for data fields.
    Marc marc;
    marc.Format = format;
    QXmlStreamReader reader(xml);
    QString line;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == QLatin1String("leader")) {
                marc.append(QStringLiteral("LDR ") + reader.readElementText());
            } else if (name == QLatin1String("controlfield")) {
                const QString tag = reader.attributes().value(QLatin1String("tag")).toString();
                const QString text = reader.readElementText();
                // A field without a tag of three characters has no place in the record: its
                // text would be read as the tag.
                if (tag.size() == 3)
                    marc.append(tag + text);
            } else if (name == QLatin1String("datafield")) {
                const auto a = reader.attributes();
                // A data field whose tag is not three characters leaves line empty, so its
                // subfields are skipped and its end appends nothing. Each indicator is cut or
                // padded to exactly one character.
                const QString tag = a.value(QLatin1String("tag")).toString();
                // A missing indicator is blank, as MARC writes it.
                line = tag.size() == 3 ? tag +
                                             a.value(QLatin1String("ind1"))
                                                 .toString()
                                                 .leftJustified(1, QLatin1Char(' '), true) +
                                             a.value(QLatin1String("ind2"))
                                                 .toString()
                                                 .leftJustified(1, QLatin1Char(' '), true)
                                       : QString();
            } else if (name == QLatin1String("subfield") && !line.isEmpty()) {
                const QString code = reader.attributes().value(QLatin1String("code")).toString().left(1);
                QString value = reader.readElementText();
                // "|" starts a subfield in the line form, so a "|" inside a value becomes the
                // fullwidth U+FF5C and does not split the value.
                value.replace(QLatin1Char('|'), QChar(0xFF5C));
                line += QLatin1Char('|') + code + value;
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("datafield")) {
            if (!line.isEmpty())
                marc.append(line);
            // Clearing here keeps a stray subfield outside any data field from being added to a
            // finished line.
            line.clear();
        }
    }
    return marc;
}

// What an SRU address sent back when it was no SRU reply, from YAZ's log of
// the exchange: "内容类型 text/html; charset=utf-8，开头：系统维护中…" (the
// text decoded by its charset, markup and control characters left out), or
// empty when the log holds no response or an XML one (YAZ's message stands).
QString sruReplyDescription(const QByteArray& log)
{
    const QByteArray marker("-- HTTP response:");
    // Only the last response in the log is described, the one that came back most recently.
    const qsizetype at = log.lastIndexOf(marker);
    if (at < 0)
        return {};
    QByteArray rest = log.mid(at + marker.size());
    if (rest.endsWith("--"))
        rest.chop(2);
    // Header lines end in "?" (the log's CR) up to an empty one; the body follows.
    QByteArray contentType;
    // The rest of the marker line is skipped, and headers are read from the next line. If rest has
    // no newline, pos is 0, the loop is skipped and all of rest is taken as the body.
    qsizetype pos = rest.indexOf('\n') + 1;
    while (pos > 0 && pos < rest.size()) {
        const qsizetype end = rest.indexOf('\n', pos);
        const QByteArray line = rest.mid(pos, end < 0 ? -1 : end - pos).trimmed();
        pos = end < 0 ? rest.size() : end + 1;
        if (line.isEmpty() || line == "?")
            break;
        if (line.toLower().startsWith("content-type:"))
            contentType = line.mid(13).trimmed();
        if (contentType.endsWith('?'))
            contentType.chop(1);
    }
    if (contentType.toLower().contains("xml"))
        return {};
    const QByteArray body = rest.mid(pos);
    const QRegularExpression charsetRe(QStringLiteral("charset=\"?([A-Za-z0-9_-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    // Example: "text/html; charset=utf-8" gives "utf-8" and charset="gbk" gives "gbk"; with no
    // charset the body is decoded as UTF-8.
    const QString charset = charsetRe.match(QString::fromLatin1(contentType)).captured(1);
    QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.toLatin1().constData());
    QString text = decoder.isValid() ? decoder.decode(body) : QString();
    // An unknown charset name, or a body that does not decode cleanly, is decoded again from the
    // raw bytes.
    if (!decoder.isValid() || decoder.hasError())
        text = QStringDecoder("GB18030").decode(body); // the usual other charset here
    // Tags are stripped first, then control and replacement characters become spaces, and
    // simplified folds every run of whitespace into one space so the excerpt stays on one line.
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            c = QLatin1Char(' ');
    text = text.simplified();
    // The excerpt is cut to 80 characters plus "…" so the message stays short.
    if (text.size() > 80)
        text = text.left(80) + QStringLiteral("…");
    return QStringLiteral("返回的不是 SRU 应答（XML）：内容类型 %1，开头：%2")
        .arg(contentType.isEmpty() ? QStringLiteral("未说明") : QString::fromLatin1(contentType),
             text.isEmpty() ? QStringLiteral("（空）") : text);
}

QStringList subfields(const Marc& marc, const QString& tag, QChar code)
{
    QStringList out;
    for (const QString& line : marc) {
        // Every line beginning with the tag contributes, so repeated fields give all their values
        // in record order.
        if (line.startsWith(tag))
            out += marcSubfieldValues(line, code);
    }
    return out;
}

QString first(const Marc& marc, const QString& tag, QChar code)
{
    const QStringList v = subfields(marc, tag, code);
    return v.isEmpty() ? QString() : v.first();
}

// Trailing ISBD punctuation of MARC 21 subfields (" /", " :", ",", ".").
QString trimPunctuation(QString s)
{
    s = s.trimmed();
    // Only the last run of punctuation goes. "Introduction /" becomes "Introduction", while
    // "Smith, J. ;" becomes "Smith, J." because the space before ";" stops the loop.
    while (!s.isEmpty() && QStringLiteral("/:;,.=").contains(s.back()))
        s.chop(1);
    return s.trimmed();
}

QString controlField(const Marc& marc, const QString& tag)
{
    for (const QString& line : marc) {
        // The first matching line wins. mid(3) drops the tag, and for an "LDR " line built from
        // MARCXML it leaves a leading space, which marc21ToResource trims.
        if (line.startsWith(tag))
            return line.mid(3);
    }
    return {};
}

QString onlyWhenSet(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& p : parts) {
        // Blank parts are dropped so no separator dangles. With " : ", {"Title", ""} gives "Title"
        // and {"Title", "a subtitle"} gives "Title : a subtitle".
        if (!p.trimmed().isEmpty())
            kept += p.trimmed();
    }
    return kept.join(separator);
}

} // namespace

std::optional<CatalogTarget> CatalogTarget::fromAdHoc(const QString& text)
{
    CatalogTarget t;
    t.enabled = true;
    // "z3950:host:210/db" keeps "host:210/db" as the address, which must contain a colon; the
    // whole text becomes the name.
    if (text.startsWith(QLatin1String("z3950:"), Qt::CaseInsensitive)) {
        t.address = text.mid(6);
        t.name = text;
        t.syntax = QString();
        return t.address.contains(QLatin1Char(':')) ? std::optional(t) : std::nullopt;
    }
    // An SRU address keeps its "sru:" prefix, which run strips again, and "sru:" alone is refused.
    // The empty syntax makes run ask for usmarc, and for SRU's XML records the format is then
    // detected.
    if (text.startsWith(QLatin1String("sru:"), Qt::CaseInsensitive) && text.size() > 4) {
        t.address = text;
        t.name = text;
        t.syntax = QString();
        return t;
    }
    return std::nullopt;
}

QList<CatalogTarget> presetCatalogTargets()
{
    auto make = [](const char* name, const char* address, const char* syntax, const char* charset) {
        CatalogTarget t;
        t.name = QString::fromUtf8(name);
        t.address = QString::fromUtf8(address);
        t.syntax = QString::fromUtf8(syntax);
        t.charset = QString::fromUtf8(charset);
        // Presets start disabled; their count also sets how many Config.ini sections
        // writeCatalogTargets always rewrites.
        t.enabled = false;
        return t;
    };
    return {
        make("国家图书馆联合编目中心（中文）", "202.96.31.28:9991/UCS01G", "CNMARC", "UTF-8"),
        make("国家图书馆联合编目中心（西文）", "202.96.31.28:9991/UCS09G", "MARC21", "UTF-8"),
        make("中国社会科学院联合目录", "219.141.236.249:210/cnmarc_books", "UNIMARC", "UTF-8"),
        make("上海图书馆", "202.96.221.132:2100/uacn_bib", "CNMARC", "GB2312"),
    };
}

Marc z3950RecordToMarc(const QByteArray& data, const CatalogTarget& target)
{
    // Example: "USMARC" gives mfMarc21, "CNMARC" or "UNIMARC" gives mfCNMarc, and an empty syntax
    // gives mfUnknown.
    const MarcFormat format = target.syntax.isEmpty() ? mfUnknown : isMarc21(target) ? mfMarc21 : mfCNMarc;
    const QByteArray head = data.left(64).trimmed();
    // Data whose first 64 bytes, trimmed, start with "<" is read as MARCXML; anything else is read
    // as ISO 2709.
    if (head.startsWith('<')) {
        Marc marc = marcXmlToMarc(data, format);
        if (marc.Format == mfUnknown)
            marc.Format = detectMarcFormat(marc);
        return marc;
    }
    Iso2709Reader reader(data, encodingOf(target), format);
    Marc marc;
    // Only the first record in data is read.
    if (!reader.readNext(marc)) {
        const QString why =
            reader.issues().isEmpty() ? QStringLiteral("不是 MARC 记录") : reader.issues().first().reason;
        throw CatalogError(QStringLiteral("%1 的记录无法读取：%2").arg(target.name, why));
    }
    return marc;
}

Resource marc21ToResource(const Marc& marc)
{
    Resource r;
    const QString leader = controlField(marc, QStringLiteral("LDR")).trimmed();
    // Leader position 7 is the bibliographic level. "s" (serial) makes a periodical; anything
    // else, a missing leader included, makes a book.
    const QChar level = leader.size() > 7 ? leader.at(7) : QChar();
    r.resourceType = level == QLatin1Char('s') ? QStringLiteral("期刊") : QStringLiteral("图书");

    QString number = first(marc, QStringLiteral("020"), QLatin1Char('a'));
    if (number.isEmpty())
        number = first(marc, QStringLiteral("022"), QLatin1Char('a'));
    r.standardNumber = normalizeStandardNumber(number);
    const QString priceText = first(marc, QStringLiteral("020"), QLatin1Char('c'));
    if (!priceText.isEmpty())
        r.price = MarcRecord::parsePriceDetail(priceText, true).price;

    // Example: $a "Data structures :" and $b "an introduction /" give "Data structures : an
    // introduction".
    r.title =
        trimPunctuation(onlyWhenSet({trimPunctuation(first(marc, QStringLiteral("245"), QLatin1Char('a'))),
                                     trimPunctuation(first(marc, QStringLiteral("245"), QLatin1Char('b')))},
                                    QStringLiteral(" : ")));
    // The statement of responsibility comes first; without it, the personal name and then the
    // corporate main entry name the author.
    QString who = first(marc, QStringLiteral("245"), QLatin1Char('c'));
    if (who.isEmpty())
        who = first(marc, QStringLiteral("100"), QLatin1Char('a'));
    if (who.isEmpty())
        who = first(marc, QStringLiteral("110"), QLatin1Char('a'));
    r.responsibility = trimPunctuation(who);
    r.edition = trimPunctuation(first(marc, QStringLiteral("250"), QLatin1Char('a')));

    // Publisher, place and date are each filled from the first of 264 and 260 that has them. A 264
    // with $b but no $c, for example, takes its date from 260.
    for (const char* tag : {"264", "260"}) {
        const QString t = QString::fromLatin1(tag);
        if (r.publisher.isEmpty())
            r.publisher = trimPunctuation(first(marc, t, QLatin1Char('b')));
        if (r.publicationPlace.isEmpty())
            r.publicationPlace = trimPunctuation(first(marc, t, QLatin1Char('a')));
        if (r.publicationDate.isEmpty())
            r.publicationDate = trimPunctuation(first(marc, t, QLatin1Char('c')));
    }
    // Extent : other physical details ; dimensions (ISBD), as "300 p. : ill. ; 24 cm".
    QString physical = trimPunctuation(first(marc, QStringLiteral("300"), QLatin1Char('a')));
    // A missing part adds no separator, so a field with only $a and $c gives "extent ;
    // dimensions".
    for (const auto& [code, separator] : {std::pair{'b', " : "}, std::pair{'c', " ; "}}) {
        const QString part = trimPunctuation(first(marc, QStringLiteral("300"), QLatin1Char(code)));
        if (!part.isEmpty())
            physical += (physical.isEmpty() ? QString() : QLatin1String(separator)) + part;
    }
    r.physical = physical;
    QString series = first(marc, QStringLiteral("490"), QLatin1Char('a'));
    if (series.isEmpty())
        series = first(marc, QStringLiteral("440"), QLatin1Char('a'));
    r.series = trimPunctuation(series);
    QStringList subjects;
    for (const QString& s : subfields(marc, QStringLiteral("650"), QLatin1Char('a')))
        subjects += trimPunctuation(s);
    r.subjects = subjects.join(QStringLiteral(" -- ")); // as CNMARC records give them
    r.summary = first(marc, QStringLiteral("520"), QLatin1Char('a')).trimmed();
    r.language = first(marc, QStringLiteral("041"), QLatin1Char('a')).trimmed();
    if (r.language.isEmpty()) {
        const QString f008 = controlField(marc, QStringLiteral("008"));
        // With the tag dropped, 008 characters 35–37 hold the MARC 21 language code; a field
        // shorter than 38 leaves the language empty.
        if (f008.size() >= 38)
            r.language = f008.mid(35, 3).trimmed();
    }
    // A CLC number (084 with $2 clc, or none) first; else the LC or Dewey
    // class, marked so that no CLC class name is looked up for it.
    QString otherClass, otherScheme;
    // The first 084 with a number and a CLC or empty $2 ends the function here, so every other
    // field must be filled above this loop.
    for (const QString& line : marc) {
        if (!line.startsWith(QLatin1String("084")))
            continue;
        const QString number = marcSubfieldValues(line, QLatin1Char('a')).value(0).trimmed();
        const QString source = marcSubfieldValues(line, QLatin1Char('2')).value(0).trimmed();
        if (number.isEmpty())
            continue;
        if (source.isEmpty() || source.compare(QLatin1String("clc"), Qt::CaseInsensitive) == 0) {
            r.classNumber = number;
            return r;
        }
        // Only the first non-CLC 084 is kept, and it is used only when neither 050 nor 082 gives a
        // class.
        if (otherClass.isEmpty()) {
            otherClass = number;
            otherScheme = source;
        }
    }
    // 050 is tried before 082.
    for (const auto& [tag, scheme] : {std::pair{"050", "LCC"}, std::pair{"082", "DDC"}}) {
        const QString number = first(marc, QString::fromLatin1(tag), QLatin1Char('a')).trimmed();
        if (!number.isEmpty()) {
            r.classNumber = number;
            r.classScheme = QString::fromLatin1(scheme);
            return r;
        }
    }
    r.classNumber = otherClass;
    r.classScheme = otherScheme;
    return r;
}

Resource z3950RecordToResource(const QByteArray& data, const CatalogTarget& target)
{
    const Marc marc = z3950RecordToMarc(data, target);
    // MARC 21 records use the mapping above; CNMARC, UNIMARC and detected formats go to
    // marcToResource.
    if (marc.Format == mfMarc21)
        return marc21ToResource(marc);
    try {
        return marcToResource(marc);
    } catch (const MarcError& e) {
        // A record of no known format from a target without a syntax: the connection test
        // and the browser say which target sent it, as for any record they cannot read.
        throw CatalogError(QStringLiteral("%1 的记录无法读取：%2").arg(target.name, e.message()));
    }
}

Z3950Spider::Z3950Spider(const QString& name, const CatalogTarget& target) : m_target(target)
{
    setName(name);
}

QString Z3950Spider::queryFor(int field, const QString& value)
{
    QString term = value.trimmed();
    // 1016 (any), 4 (title), 7 (ISBN) and 8 (ISSN) are Bib-1 use attributes. A standard number
    // that is neither an ISBN nor an ISSN stays an any-word search with the trimmed text.
    int use = 1016;
    if (field == sfTitle) {
        use = 4;
    } else if (field == sfStandardNumber) {
        const QString normal = normalizeStandardNumber(value);
        if (isISBN(normal)) {
            use = 7;
            term = normal;
        } else if (isISSN(normal)) {
            use = 8;
            // An eight-character ISSN gets its hyphen, e.g. "12345678" becomes "1234-5678".
            term = normal.size() == 8 ? normal.left(4) + QLatin1Char('-') + normal.mid(4) : normal;
        }
    }
    // Backslashes are doubled before quotes are escaped, so the escapes added for quotes are not
    // doubled again. A title a"b gives @attr 1=4 "a\"b".
    term.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    term.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("@attr 1=%1 \"%2\"").arg(use).arg(term);
}

void Z3950Spider::Search(int field, const QString& value, Resources& result)
{
    result.clear();
    // A blank value returns no hits without contacting the target and keeps m_last from the
    // previous search.
    if (value.trimmed().isEmpty())
        return;
    const QString pqf = queryFor(field, value);
    // m_last keeps the hits so GetItem can answer from them without another exchange.
    m_last = run(pqf, 0, kMaxHits);
    result = m_last;
}

void Z3950Spider::GetItem(const QString& key, Resource& result)
{
    for (const Resource& r : std::as_const(m_last)) {
        if (r.url == key) {
            result = r;
            return;
        }
    }
    const qsizetype hash = key.lastIndexOf(QLatin1Char('#'));
    bool ok = false;
    // Example: the key @attr 1=4 "x"#3 splits at its last "#" into the query and position 3, and
    // index 2 is fetched alone. A key without "#", with "#" first, or with a position below 1 is
    // refused.
    const int position = hash > 0 ? key.mid(hash + 1).toInt(&ok) : 0;
    if (!ok || position < 1)
        throw CatalogError(QStringLiteral("%1：记录键“%2”无效。").arg(name(), key));
    const Resources one = run(key.left(hash), position - 1, 1);
    // The target's result may have shrunk since the search, leaving nothing at that position.
    if (one.isEmpty())
        throw CatalogError(QStringLiteral("%1：记录 %2 已不存在。").arg(name(), key));
    result = one.first();
}

Resources Z3950Spider::run(const QString& pqf, int firstIndex, int count)
{
    struct Fetched
    {
        QList<QByteArray> records;
        QString error;
    };
    // The worker lambda reads this copy and other locals, never m_target or any other member, so
    // no spider state is read from the other thread.
    const CatalogTarget target = m_target;
    const QString who = QStringLiteral("%1（%2）").arg(name(), target.address);
    // callOnWorker blocks this function until the exchange ends while the calling thread keeps
    // handling its events.
    Fetched fetched = callOnWorker([&]() {
        Fetched out;
        ZOOM_options options = ZOOM_options_create();
        // The timeout is sent in whole seconds and is never below 1, even for a target set to 0.
        const QByteArray timeout = QByteArray::number(qMax(1, target.timeoutSeconds));
        ZOOM_options_set(options, "timeout", timeout.constData());
        // MARC 21 targets and targets without a syntax ask for usmarc; a target with any other
        // syntax asks for unimarc.
        ZOOM_options_set(options, "preferredRecordSyntax",
                         isMarc21(target) || target.syntax.isEmpty() ? "usmarc" : "unimarc");
        ZOOM_options_set(options, "implementationName", "DedIzo");
        if (!target.user.isEmpty()) {
            ZOOM_options_set(options, "user", target.user.toUtf8().constData());
            ZOOM_options_set(options, "password", target.password.toUtf8().constData());
        }
        QByteArray host;
        if (target.isSru()) {
            ZOOM_options_set(options, "sru", "get");
            ZOOM_options_set(options, "schema", "marcxml");
            // mid(4) drops the "sru:" prefix and leaves the http or https URL as the host.
            host = target.address.mid(4).toUtf8();
        } else {
            const QString address = target.address.trimmed();
            const qsizetype slash = address.indexOf(QLatin1Char('/'));
            // "host:210/books" splits into host "host:210" and database "books". Without a slash
            // after the first character, the whole address is the host and the database is
            // "Default".
            host = (slash > 0 ? address.left(slash) : address).toUtf8();
            const QByteArray db = slash > 0 ? address.mid(slash + 1).toUtf8() : QByteArray("Default");
            ZOOM_options_set(options, "databaseName", db.constData());
        }
        ZOOM_connection conn = ZOOM_connection_create(options);
        // An SRU address may answer a web page; YAZ then says only "Decoding
        // failed", and the log of the exchange tells what came back.
        WRBUF exchange = target.isSru() ? wrbuf_alloc() : nullptr;
        if (exchange)
            ZOOM_connection_save_apdu_wrbuf(conn, exchange);
        // failed returns false while ZOOM reports no error, so each stage runs only after the
        // previous one succeeded. On an error it records "stage: message (info)", or the SRU reply
        // description when there is one.
        auto failed = [&](const char* stage) {
            const char* msg = nullptr;
            const char* info = nullptr;
            if (ZOOM_connection_error(conn, &msg, &info) == 0)
                return false;
            out.error =
                QStringLiteral("%1：%2").arg(QString::fromUtf8(stage), QString::fromUtf8(msg ? msg : ""));
            if (info && *info)
                out.error += QStringLiteral("（%1）").arg(QString::fromUtf8(info));
            if (exchange) {
                const QString reply =
                    sruReplyDescription(QByteArray(wrbuf_buf(exchange), wrbuf_len(exchange)));
                if (!reply.isEmpty())
                    out.error = QStringLiteral("%1：%2").arg(QString::fromUtf8(stage), reply);
            }
            return true;
        };
        // Port 0 leaves the port to the host string.
        ZOOM_connection_connect(conn, host.constData(), 0);
        if (!failed("连接")) {
            ZOOM_resultset set = ZOOM_connection_search_pqf(conn, pqf.toUtf8().constData());
            if (!failed("检索")) {
                const size_t size = ZOOM_resultset_size(set);
                const size_t begin = size_t(firstIndex);
                // Example: 120 hits with firstIndex 0 and count 50 give n 50. GetItem's firstIndex
                // 4 against 3 hits gives n 0 and an empty result.
                const size_t n = begin < size ? std::min(size - begin, size_t(count)) : 0;
                if (n > 0)
                    ZOOM_resultset_records(set, nullptr, begin, n);
                for (size_t i = begin; i < begin + n && out.error.isEmpty(); ++i) {
                    ZOOM_record rec = ZOOM_resultset_record(set, i);
                    if (failed("取记录"))
                        break;
                    if (!rec)
                        continue;
                    int len = 0;
                    const char* raw = ZOOM_record_get(rec, target.isSru() ? "xml" : "raw", &len);
                    // A record with no data is still appended as empty bytes, which keeps the
                    // position count below in step; the conversion loop skips it.
                    out.records.append(raw && len > 0 ? QByteArray(raw, len) : QByteArray());
                }
            }
            ZOOM_resultset_destroy(set);
        }
        ZOOM_connection_destroy(conn);
        ZOOM_options_destroy(options);
        if (exchange)
            wrbuf_destroy(exchange);
        return out;
    });
    // An error from any stage discards the records already fetched and becomes one CatalogError
    // naming the target and its address.
    if (!fetched.error.isEmpty())
        throw CatalogError(QStringLiteral("连接服务器失败。%1：%2").arg(who, fetched.error));
    Resources result;
    int position = firstIndex;
    for (const QByteArray& bytes : std::as_const(fetched.records)) {
        // Positions are 1-based and follow firstIndex, so a search's first record is #1, and
        // GetItem's position p fetches index p-1.
        ++position;
        if (bytes.isEmpty())
            continue;
        // A record that cannot be read throws CatalogError here and ends the whole search.
        Resource r = z3950RecordToResource(bytes, target);
        r.url = pqf + QLatin1Char('#') + QString::number(position);
        result.append(r);
    }
    return result;
}

} // namespace dedizo
