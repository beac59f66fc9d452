/*
 * Routes every message, question and input of the program to one replaceable Prompts object. That
 * object starts as a stderr writer that cancels every question, input and file choice. The free
 * functions look the current object up through prompts() at each call, so a setPrompts call takes
 * effect at the next message. The Show functions pass an empty caption when none is given, and
 * with abandon set they throw AbortSilently once the box has returned.
 */
#include "core/Prompts.h"

#include <cstdio>

namespace dedizo {

namespace {

// Used where no window system is present (command-line tools): messages go to
// stderr, questions are answered "no".
class StderrPrompts final : public Prompts
{
public:
    void message(Icon, const QString& text) override
    {
        // Converted to UTF-8 so non-ASCII text survives the C stdio call, with one newline added
        // per message.
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    }
    bool confirm(const QString& text) override
    {
        // Prints the question so a log still shows what was asked, then returns false, as Cancel
        // would.
        message(Icon::Question, text);
        return false;
    }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    bool inputDate(const QString&, QDate&) override { return false; }
    QString openFileName(const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingFolder(const QString&) override { return {}; }
};

StderrPrompts g_default;
// Never null: setPrompts replaces a null argument with g_default, so prompts() can dereference it
// without a check.
Prompts* g_current = &g_default;

void show(Prompts::Icon icon, const QString& text, const QString& caption, bool abandon)
{
    // Calls the three-argument overload; prompts that ignore captions inherit a version that drops
    // the caption and calls the two-argument message.
    prompts().message(icon, text, caption);
    if (abandon)
        throw AbortSilently();
}

} // namespace

Prompts& prompts()
{
    return *g_current;
}

Prompts* setPrompts(Prompts* p)
{
    Prompts* previous = g_current;
    g_current = p ? p : &g_default;
    return previous;
}

void ShowInfo(const QString& text, bool abandon)
{
    show(Prompts::Icon::Information, text, QString(), abandon);
}

void ShowInfo(const Caption& caption, const QString& text, bool abandon)
{
    show(Prompts::Icon::Information, text, caption.text(), abandon);
}

void ShowWarning(const QString& text, bool abandon)
{
    show(Prompts::Icon::Warning, text, QString(), abandon);
}

void ShowWarning(const Caption& caption, const QString& text, bool abandon)
{
    show(Prompts::Icon::Warning, text, caption.text(), abandon);
}

void ShowError(const QString& text, bool abandon)
{
    show(Prompts::Icon::Error, text, QString(), abandon);
}

void ShowError(const Caption& caption, const QString& text, bool abandon)
{
    show(Prompts::Icon::Error, text, caption.text(), abandon);
}

bool Confirm(const QString& text)
{
    return prompts().confirm(text, QString());
}

bool Confirm(const Caption& caption, const QString& text)
{
    return prompts().confirm(text, caption.text());
}

bool InputText(const QString& caption, const QString& prompt, QString& value)
{
    return prompts().inputText(caption, prompt, value);
}

bool InputDate(const QString& prompt, QDate& value)
{
    return prompts().inputDate(prompt, value);
}

} // namespace dedizo
