#pragma once

#include <QHash>
#include <utility>

namespace dedizo {

// What a list window's tool entries run when a later module installs it (the
// imports behind the books list's "管理工具", the card printing behind the
// readers list): one registry per kind of tool (the window's `Tool` enum),
// for the whole program. An entry without a handler stays disabled.
template <class Tool, class Handler> class ToolHandlers
{
public:
    static void set(Tool tool, Handler handler) { handlers().insert(int(tool), std::move(handler)); }
    // The handler of `tool`, or an empty one.
    static Handler get(Tool tool) { return handlers().value(int(tool)); }

private:
    static QHash<int, Handler>& handlers()
    {
        static QHash<int, Handler> registry;
        return registry;
    }
};

} // namespace dedizo
