// The service's compact JSON records converted into the editor's resources.

#include "acquisition/kelvgate/KelvGate.h"

#include <nlohmann/json.hpp>

namespace dedizo {

namespace {

using Json = nlohmann::json;

// Binds one record of the answer to its position, so every shape error names the record (counted
// from 1) and the member path, e.g. "n.p". It keeps a reference, so the JSON must outlive it.
class Element
{
public:
    Element(const Json& object, qsizetype index) : m_object(object), m_index(index) {}

    // Always throws KelvGateError; index 0 is reported as record 1.
    [[noreturn]] void fail(const QString& member, const QString& what) const
    {
        throw KelvGateError(
            QStringLiteral("在线书目服务的第 %1 条记录中 \"%2\" %3。").arg(m_index + 1).arg(member, what));
    }

    // A member that is absent or null.
    const Json* find(const Json& object, const char* key) const
    {
        const auto it = object.find(key);
        // Null counts as absent, so callers get empty text, an empty list or the empty object
        // instead of a type error.
        if (it == object.end() || it->is_null())
            return nullptr;
        return &*it;
    }

    // Absent text is the empty string; any non-string value, a number included, fails with the
    // path given.
    QString text(const Json& object, const char* key, const QString& path) const
    {
        const Json* v = find(object, key);
        if (!v)
            return {};
        if (!v->is_string())
            fail(path, QStringLiteral("应为文本"));
        return QString::fromStdString(v->get<std::string>());
    }

    QString text(const char* key) const { return text(m_object, key, QString::fromLatin1(key)); }

    QStringList list(const Json& object, const char* key, const QString& path) const
    {
        const Json* v = find(object, key);
        if (!v)
            return {};
        if (!v->is_array())
            fail(path, QStringLiteral("应为文本列表"));
        QStringList out;
        out.reserve(qsizetype(v->size()));
        for (const Json& e : *v) {
            // A single non-string element fails the whole record.
            if (!e.is_string())
                fail(path, QStringLiteral("应为文本列表"));
            out.append(QString::fromStdString(e.get<std::string>()));
        }
        return out;
    }

    QStringList list(const char* key) const { return list(m_object, key, QString::fromLatin1(key)); }

    // A member that is an object of lists; the empty object when absent.
    const Json& object(const char* key) const
    {
        // Static, so the returned reference stays valid after the call.
        static const Json empty = Json::object();
        const Json* v = find(m_object, key);
        if (!v)
            return empty;
        if (!v->is_object())
            fail(QString::fromLatin1(key), QStringLiteral("应为对象"));
        return *v;
    }

    // Joins a list inside a sub-object; the error path names both parts, e.g. parent "p" and key
    // "c" give "p.c".
    QString joined(const Json& object, const char* parent, const char* key, const QString& sep) const
    {
        return list(object, key, QStringLiteral("%1.%2").arg(QLatin1String(parent), QLatin1String(key)))
            .join(sep);
    }

    const Json& json() const { return m_object; }

private:
    const Json& m_object;
    qsizetype m_index;
};

const QString kComma = QStringLiteral(", ");

// The persons and bodies of "r"; without them the title's statement of
// responsibility "f" (200 $f $g); without that too, nothing: the editor then
// asks for an author instead of saving a placeholder.
QString responsibility(const Element& e)
{
    const Json* r = e.find(e.json(), "r");
    if (r && !r->is_array())
        e.fail(QStringLiteral("r"), QStringLiteral("应为列表"));
    // An empty array falls back to f just like an absent one.
    if (!r || r->empty())
        return e.text("f").trimmed();
    QStringList parts;
    for (const Json& person : *r) {
        if (!person.is_object())
            e.fail(QStringLiteral("r"), QStringLiteral("的元素应为对象"));
        const QString a = e.text(person, "a", QStringLiteral("r.a"));
        const QString roles = e.list(person, "4", QStringLiteral("r.4")).join(kComma);
        // Name and roles are concatenated without a space, e.g. a "A" with roles ["编", "译"] gives
        // "A编, 译"; persons are then joined by "; ".
        parts.append(QString(a + roles).trimmed());
    }
    return parts.join(QStringLiteral("; "));
}

int typeCode(const Element& e)
{
    const Json* t = e.find(e.json(), "t");
    if (!t)
        e.fail(QStringLiteral("t"), QStringLiteral("缺少"));
    // The type may be an integer or a string of digits, e.g. "10" gives 10; an absent or null type
    // fails.
    if (t->is_number_integer())
        return int(t->get<qint64>());
    if (!t->is_string())
        e.fail(QStringLiteral("t"), QStringLiteral("应为整数"));
    bool ok = false;
    const QString text = QString::fromStdString(t->get<std::string>());
    const int code = text.toInt(&ok);
    if (!ok)
        e.fail(QStringLiteral("t"), QStringLiteral("不是整数：%1").arg(text));
    return code;
}

Resource convert(const Json& object, qsizetype index)
{
    const Element e(object, index);
    // Checked before any member is read, so a non-object element fails with only its position.
    if (!object.is_object())
        throw KelvGateError(QStringLiteral("在线书目服务的第 %1 条记录不是对象。").arg(index + 1));

    Resource r;
    // Members 1, 2, 5 and 6 are joined by spaces and only the ends are trimmed, so "A", absent,
    // "B", absent gives "A  B".
    r.title =
        QStringList{e.text("1"), e.text("2"), e.text("5"), e.text("6")}.join(QLatin1Char(' ')).trimmed();
    r.responsibility = responsibility(e);

    const Json& p = e.object("p");
    r.publisher = e.joined(p, "p", "c", kComma);
    r.publicationPlace = e.joined(p, "p", "a", kComma);
    r.publicationDate = e.joined(p, "p", "d", kComma);
    const QString h = e.joined(p, "p", "h", kComma);
    // A non-empty h goes in brackets after the date, e.g. "1994" and "2" give "1994 (2)"; with no
    // date the leading space is trimmed.
    if (!h.isEmpty())
        r.publicationDate =
            QString(r.publicationDate + QStringLiteral(" (") + h + QLatin1Char(')')).trimmed();

    // Unlike the other members, i is required; a non-string i still fails in text().
    if (!e.find(object, "i"))
        e.fail(QStringLiteral("i"), QStringLiteral("缺少"));
    r.url = e.text("i");

    const Json& n = e.object("n");
    r.standardNumber = e.text(n, "n", QStringLiteral("n.n"));
    // A price that fromText cannot read becomes a default Currency instead of failing the record.
    r.price = Currency::fromText(e.text(n, "p", QStringLiteral("n.p")).trimmed()).value_or(Currency());

    r.resourceType = ResourceTypeFromCode(typeCode(e));
    r.edition = e.text("e");
    r.series = e.list("s").join(kComma);

    const Json& y = e.object("y");
    r.physical = QStringList{e.joined(y, "y", "a", kComma), e.joined(y, "y", "d", kComma),
                             e.joined(y, "y", "c", kComma)}
                     .join(QLatin1Char(' '))
                     .trimmed();
    r.accompanying = e.joined(y, "y", "e", kComma);

    const Json& l = e.object("l");
    r.language = QStringList{e.joined(l, "l", "a", kComma), e.joined(l, "l", "c", kComma),
                             e.joined(l, "l", "e", kComma)}
                     .join(QLatin1Char(' '))
                     .trimmed();

    // Only the first class number is kept; value(0) gives empty text for an empty or absent list.
    r.classNumber = e.list(e.object("c"), "1", QStringLiteral("c.1")).value(0);
    r.subjects = e.list("k").join(QStringLiteral(" -- "));
    r.summary = e.text("m");
    return r;
}

} // namespace

// Codes are ranges by upper bound: up to 50 is 图书 (negative codes included), 51–70 is 期刊, and so
// on; above 120 is 其他.
QString ResourceTypeFromCode(int code)
{
    if (code <= 50)
        return QStringLiteral("图书");
    if (code <= 70)
        return QStringLiteral("期刊");
    if (code <= 80)
        return QStringLiteral("报纸");
    if (code <= 100)
        return QStringLiteral("电子资源");
    if (code <= 110)
        return QStringLiteral("音频");
    if (code <= 120)
        return QStringLiteral("视频");
    return QStringLiteral("其他");
}

QList<Resource> ResourcesFromWire(const QByteArray& body)
{
    // Parsed without exceptions: a malformed body marks the result discarded and is reported with
    // at most its first 200 bytes.
    Json document = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (document.is_discarded())
        throw KelvGateError(
            QStringLiteral("在线书目服务的应答不是有效的 JSON：%1").arg(QString::fromUtf8(body.left(200))));
    if (!document.is_array())
        throw KelvGateError(QStringLiteral("在线书目服务的应答不是记录列表。"));
    QList<Resource> out;
    out.reserve(qsizetype(document.size()));
    qsizetype index = 0;
    // Records are converted in order, so one bad record fails the whole answer.
    for (const Json& element : document)
        out.append(convert(element, index++));
    return out;
}

} // namespace dedizo
