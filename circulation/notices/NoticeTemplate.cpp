/*
 * Turns a library's notice wording into a list of parts, then fills those parts in for one page or
 * letter. parse scans the text for brace pairs and keeps the literal text between them. It checks
 * each name against the field table and that field's scope for the layout, and refuses nested,
 * unmatched or unknown markers with a message; only a full pass marks the template valid. render
 * walks the parts and fills fields through fieldValue, repeating the parts between the loop
 * markers once for each book of every reader. The default wordings and the keys they are stored
 * under also live here.
 */
#include "circulation/notices/NoticeTemplate.h"

#include <QRegularExpression>

#include <algorithm>

namespace dedizo {

namespace {

// Where a field may stand: parse allows Group anywhere, Reader outside the loop only in a
// by-reader layout, and Book only between the loop markers.
enum class Scope
{
    Group,  // the page or letter
    Reader, // a reader's letter, or a book's reader inside the loop
    Book,   // inside the loop only
};

// A placeholder name as UTF-8 and its scope; findField looks names up here and placeholders()
// lists them in array order.
struct FieldDef
{
    const char* name;
    Scope scope;
};

// The order is the help line's.
const FieldDef kFields[] = {
    {"读者姓名", Scope::Reader}, {"班级", Scope::Group},      {"书刊名称", Scope::Book},
    {"应还日期", Scope::Book},   {"逾期天数", Scope::Book},   {"催还次数", Scope::Reader},
    {"馆名", Scope::Group},      {"证卡编码", Scope::Reader}, {"书刊条码", Scope::Book},
    {"所在书室", Scope::Book},   {"册数", Scope::Group},      {"今天", Scope::Group},
};

// Linear search by exact name, converting each entry from UTF-8; a null result is what parse turns
// into its unknown-placeholder message.
const FieldDef* findField(const QString& name)
{
    for (const FieldDef& f : kFields)
        if (name == QString::fromUtf8(f.name))
            return &f;
    return nullptr;
}

// The markers are this name inside braces with '#' (start) or '/' (end) in front.
const QString kLoopName = QStringLiteral("每本书");

// For example "馆名" becomes "{馆名}".
QString braced(const QString& name)
{
    return QLatin1Char('{') + name + QLatin1Char('}');
}

QString dateText(const QDate& d)
{
    // An invalid date, such as a default-constructed QDate, gives an empty string rather than
    // text.
    return d.isValid() ? d.toString(QStringLiteral("yyyy年M月d日")) : QString();
}

QString fieldValue(const QString& name, const NoticeGroup& g, const NoticeReader* r, const NoticeBook* b)
{
    // The tests are ordered so that library, day, class and count are answered with no reader,
    // reader fields need a reader, and book fields also need a book; anything missing gives an
    // empty string.
    if (name == QStringLiteral("馆名"))
        return g.library;
    if (name == QStringLiteral("今天"))
        return dateText(g.today);
    if (name == QStringLiteral("班级"))
        return r ? r->className : g.className;
    if (name == QStringLiteral("册数"))
        return QString::number(g.bookCount());
    if (!r)
        return {};
    if (name == QStringLiteral("读者姓名"))
        return r->name;
    if (name == QStringLiteral("证卡编码"))
        return r->card;
    if (name == QStringLiteral("催还次数"))
        return QString::number(b ? b->reminder : r->highestReminder());
    if (!b)
        return {};
    if (name == QStringLiteral("书刊名称"))
        return b->title;
    if (name == QStringLiteral("书刊条码"))
        return b->barcode;
    if (name == QStringLiteral("所在书室"))
        return b->room;
    if (name == QStringLiteral("应还日期"))
        return dateText(b->due);
    if (name == QStringLiteral("逾期天数"))
        return QString::number(b->daysOverdue);
    return {};
}

// A line break right after a loop marker belongs to the marker's line.
QString withoutLeadingBreak(QString text)
{
    // "\r\n" is tested first so a Windows break is dropped whole; only one break goes, so
    // "\n\nabc" keeps "\nabc".
    if (text.startsWith(QLatin1String("\r\n")))
        return text.mid(2);
    if (text.startsWith(QLatin1Char('\n')))
        return text.mid(1);
    return text;
}

} // namespace

int NoticeReader::highestReminder() const
{
    // Starting at 0 means a reader without books reports 0.
    int highest = 0;
    for (const NoticeBook& b : books)
        highest = std::max(highest, b.reminder);
    return highest;
}

int NoticeGroup::bookCount() const
{
    // Sums the books of all readers on the group; a group without readers gives 0.
    int n = 0;
    for (const NoticeReader& r : readers)
        n += int(r.books.size());
    return n;
}

QString noticeKindName(NoticeKind kind)
{
    // Any kind other than Overdue gives the reminder name.
    return kind == NoticeKind::Overdue ? QStringLiteral("逾期") : QStringLiteral("提醒");
}

QString noticeTextKey(NoticeKind kind, NoticeLayout layout)
{
    // Kind and layout joined by '·', e.g. Reminder with ByReader gives "到期提醒·按读者"; the two choices
    // each give four distinct keys.
    return (kind == NoticeKind::Overdue ? QStringLiteral("逾期催还") : QStringLiteral("到期提醒")) +
           (layout == NoticeLayout::ByClass ? QStringLiteral("·按班级") : QStringLiteral("·按读者"));
}

QString defaultNoticeText(NoticeKind kind, NoticeLayout layout)
{
    // The class wording uses only group-wide fields and no loop; the per-reader wording puts the
    // loop markers on lines of their own, and parse drops the break after each marker so they add
    // no blank lines.
    if (layout == NoticeLayout::ByClass)
        return kind == NoticeKind::Overdue
                   ? QStringLiteral("{班级} 班主任老师：\n"
                                    "    贵班下列同学从图书馆借阅的书刊已经超过应还日期，共 {册数} 册。"
                                    "请督促他们尽快归还，谢谢！\n"
                                    "{馆名}  {今天}")
                   : QStringLiteral("{班级} 班主任老师：\n"
                                    "    贵班下列同学从图书馆借阅的书刊即将到期，共 {册数} 册。"
                                    "请提醒他们按时归还或到图书馆续借，谢谢！\n"
                                    "{馆名}  {今天}");
    return kind == NoticeKind::Overdue
               ? QStringLiteral("催还通知\n\n"
                                "{班级} {读者姓名} 同学：\n"
                                "    你从图书馆借阅的下列书刊已经超过应还日期，请尽快归还：\n"
                                "{#每本书}\n"
                                "    《{书刊名称}》 条码 {书刊条码}，应还日期 {应还日期}，"
                                "已逾期 {逾期天数} 天（第 {催还次数} 次催还）\n"
                                "{/每本书}\n"
                                "    如果已经归还，请不必理会本通知。谢谢！\n\n"
                                "{馆名}\n{今天}")
               : QStringLiteral("还书提醒\n\n"
                                "{班级} {读者姓名} 同学：\n"
                                "    你从图书馆借阅的下列书刊快到应还日期了，请按时归还或到图书馆办理续借：\n"
                                "{#每本书}\n"
                                "    《{书刊名称}》 条码 {书刊条码}，应还日期 {应还日期}\n"
                                "{/每本书}\n"
                                "    谢谢！\n\n"
                                "{馆名}\n{今天}");
}

QStringList NoticeTemplate::placeholders()
{
    QStringList out;
    for (const FieldDef& f : kFields)
        out << braced(QString::fromUtf8(f.name));
    return out;
}

QString NoticeTemplate::loopStart()
{
    return braced(QLatin1Char('#') + kLoopName);
}

QString NoticeTemplate::loopEnd()
{
    return braced(QLatin1Char('/') + kLoopName);
}

bool NoticeTemplate::check(const QString& text, NoticeLayout layout, QString* error)
{
    QString e;
    parse(text, layout, &e);
    if (error)
        *error = e;
    return e.isEmpty();
}

NoticeTemplate NoticeTemplate::parse(const QString& text, NoticeLayout layout, QString* error)
{
    // One brace pair with no brace or line break inside, so "{{x}}" matches only "{x}" and the
    // outer braces stay literal text.
    static const QRegularExpression braces(QStringLiteral("\\{([^{}\\r\\n]*)\\}"));
    NoticeTemplate t;
    // inLoop tracks whether the scan is between markers; afterMarker makes the next literal piece
    // lose one leading line break; at is where the previous match ended.
    bool inLoop = false;
    bool afterMarker = false;
    qsizetype at = 0;
    // A default-constructed template has m_valid false, so every failure returns an invalid
    // template.
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return NoticeTemplate();
    };
    // afterMarker is cleared even when the piece turns out empty, so only the text directly after
    // a marker is trimmed; empty pieces are not stored.
    auto literal = [&](QString piece) {
        if (afterMarker)
            piece = withoutLeadingBreak(piece);
        afterMarker = false;
        if (!piece.isEmpty())
            t.m_parts.append(Part{Part::Literal, piece});
    };
    for (auto it = braces.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The text between the previous match and this one, which may be empty when two
        // placeholders touch.
        literal(text.mid(at, m.capturedStart() - at));
        at = m.capturedEnd();
        // Trimmed so "{ 馆名 }" is accepted; the unknown-placeholder message quotes the untrimmed
        // capture.
        const QString name = m.captured(1).trimmed();
        if (name == QLatin1Char('#') + kLoopName) {
            if (inLoop)
                return fail(QStringLiteral("通知文字中 %1 之内不能再有 %1。").arg(loopStart()));
            inLoop = true;
            afterMarker = true;
            // Markers carry no text; render finds the loop by part kind alone.
            t.m_parts.append(Part{Part::LoopStart, QString()});
            continue;
        }
        if (name == QLatin1Char('/') + kLoopName) {
            if (!inLoop)
                return fail(QStringLiteral("通知文字中的 %1 前面没有 %2。").arg(loopEnd(), loopStart()));
            inLoop = false;
            afterMarker = true;
            t.m_parts.append(Part{Part::LoopEnd, QString()});
            continue;
        }
        const FieldDef* f = findField(name);
        if (!f)
            return fail(
                QStringLiteral("通知文字中有不认识的占位符 %1。可以使用的占位符：%2，以及循环 %3…%4。")
                    .arg(braced(m.captured(1)), placeholders().join(QStringLiteral("、")), loopStart(),
                         loopEnd()));
        // For example {读者姓名} outside the loop passes in a letter but fails on a class page, and
        // {书刊名称} outside the loop fails in both layouts.
        const bool outsideAllowed =
            f->scope == Scope::Group || (f->scope == Scope::Reader && layout == NoticeLayout::ByReader);
        if (!inLoop && !outsideAllowed)
            return fail(layout == NoticeLayout::ByClass
                            ? QStringLiteral("按班级的通知里，占位符 %1 要写在 %2 与 %3 之间（每本书一次）。")
                                  .arg(braced(name), loopStart(), loopEnd())
                            : QStringLiteral("占位符 %1 要写在 %2 与 %3 之间（每本书一次）。")
                                  .arg(braced(name), loopStart(), loopEnd()));
        t.m_parts.append(Part{Part::Field, name});
        afterMarker = false;
    }
    // The tail after the last match, or the whole text when it has no braces.
    literal(text.mid(at));
    if (inLoop)
        return fail(QStringLiteral("通知文字中的 %1 没有对应的 %2。").arg(loopStart(), loopEnd()));
    if (error)
        error->clear();
    // Reached only when every placeholder and marker passed, so isValid() guarantees balanced,
    // unnested markers for render.
    t.m_valid = true;
    return t;
}

QString NoticeTemplate::render(const NoticeGroup& group) const
{
    // A letter is filled from its first reader; a class page passes no reader outside the loop,
    // where parse has already refused reader fields.
    const NoticeReader* letterReader =
        group.layout == NoticeLayout::ByReader && !group.readers.isEmpty() ? &group.readers.first() : nullptr;
    QString out;
    auto append = [&](const Part& p, const NoticeReader* r, const NoticeBook* b) {
        out += p.kind == Part::Field ? fieldValue(p.text, group, r, b) : p.text;
    };
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        if (m_parts[i].kind != Part::LoopStart) {
            append(m_parts[i], letterReader, nullptr);
            continue;
        }
        // parse guarantees a matching LoopEnd follows and that no other LoopStart lies between.
        qsizetype end = i + 1;
        while (end < m_parts.size() && m_parts[end].kind != Part::LoopEnd)
            ++end;
        // E.g. two readers with 2 and 1 books produce the loop body 3 times, in reader then book
        // order; with no books it produces nothing.
        for (const NoticeReader& r : group.readers)
            for (const NoticeBook& b : r.books)
                for (qsizetype j = i + 1; j < end; ++j)
                    append(m_parts[j], &r, &b);
        // The loop's ++i then steps past the LoopEnd part.
        i = end;
    }
    return out;
}

} // namespace dedizo
