/*
 * Maps scan verdicts to and from their stored labels through the one table kVerdicts, and formats
 * a ScanAnswer as a single line of text.
 */
#include "circulation/stocktake/StockTake.h"

namespace dedizo {

namespace {

struct VerdictText
{
    ScanVerdict verdict;
    const char* label;
};

const VerdictText kVerdicts[] = {
    {ScanVerdict::OnShelf, "在架"},       {ScanVerdict::WrongPlace, "位置错误"},
    {ScanVerdict::OnLoan, "已借出"},      {ScanVerdict::LostFound, "已遗失/已注销"},
    {ScanVerdict::Duplicate, "重复扫描"}, {ScanVerdict::OutOfScope, "不在本次盘点范围"},
    {ScanVerdict::Unknown, "未知条码"},   {ScanVerdict::ShelfSet, "当前书架"},
    {ScanVerdict::Ignored, ""},
};

} // namespace

QString verdictLabel(ScanVerdict verdict)
{
    for (const VerdictText& v : kVerdicts)
        if (v.verdict == verdict)
            return QString::fromUtf8(v.label);
    return {};
}

ScanVerdict verdictOfLabel(const QString& label)
{
    // A label not in the table, and the empty one, both give Ignored.
    for (const VerdictText& v : kVerdicts)
        if (label == QString::fromUtf8(v.label))
            return v.verdict;
    return ScanVerdict::Ignored;
}

QString ScanAnswer::home() const
{
    return Shelf{room, position}.text();
}

QString ScanAnswer::line() const
{
    // Ignored, shelf and unknown-code answers have lines of their own; the rest share the layout
    // of label, code, title and call number, the barcode falling back to the scanned text.
    switch (verdict) {
    case ScanVerdict::Ignored:
        return {};
    case ScanVerdict::ShelfSet:
        return QStringLiteral("当前书架：") + shelf.text();
    case ScanVerdict::Unknown:
        return QStringLiteral("未知条码  %1").arg(scanned);
    default:
        break;
    }
    QString text = QStringLiteral("%1  %2《%3》%4")
                       .arg(verdictLabel(verdict), barcode.isEmpty() ? scanned : barcode, title, callNumber);
    // OnShelf and any verdict not listed get no suffix; Duplicate adds the first result only when
    // one was stored.
    switch (verdict) {
    case ScanVerdict::WrongPlace:
        text += QStringLiteral("  应在 ") + home();
        break;
    case ScanVerdict::LostFound:
    case ScanVerdict::OnLoan:
        text += QStringLiteral("  状态：") + state;
        break;
    case ScanVerdict::Duplicate:
        if (!firstResult.isEmpty())
            text += QStringLiteral("  首次扫描：") + firstResult;
        break;
    case ScanVerdict::OutOfScope:
        text += QStringLiteral("  所在 ") + home();
        break;
    default:
        break;
    }
    return text;
}

} // namespace dedizo
