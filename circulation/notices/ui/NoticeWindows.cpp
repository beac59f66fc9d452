/*
 * Registers the notice window under key 33; its factory builds a NoticeForm on the given parent
 * and ignores the string argument.
 */
#include "circulation/notices/ui/NoticeWindows.h"

#include "circulation/notices/ui/NoticeForm.h"
#include "core/ui/FunctionWindows.h"

namespace dedizo {

void registerNoticeWindows()
{
    FunctionWindows::add({33, QStringLiteral("TNoticeForm"), QStringLiteral("催还通知"),
                          [](QWidget* parent, const QString&) { return new NoticeForm(parent); }});
}

} // namespace dedizo
