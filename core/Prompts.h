#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace dedizo {

// Thrown to abandon the current operation silently after a message was shown
// (a failed record rule, ShowInfo/ShowWarning/ShowError with the abandon flag).
// The user interface catches it and shows nothing more.
class AbortSilently : public std::exception
{
public:
    const char* what() const noexcept override { return "operation abandoned"; }
};

// Every message box, confirmation, input and file dialog of the program goes
// through this interface, so tests can script the answers and every window
// runs headless.
class Prompts
{
public:
    enum class Icon
    {
        Information,
        Warning,
        Error,
        Question
    };

    virtual ~Prompts() = default;

    // A box captioned with the program title.
    virtual void message(Icon icon, const QString& text) = 0;
    // OK/Cancel question captioned with the program title; true on OK.
    virtual bool confirm(const QString& text) = 0;
    // The same with a caption of the box's own ("信息", "询问", ...); an empty
    // caption means the program title. Prompts that show no caption need not
    // override these.
    virtual void message(Icon icon, const QString& text, const QString& caption)
    {
        (void)caption;
        message(icon, text);
    }
    virtual bool confirm(const QString& text, const QString& caption)
    {
        (void)caption;
        return confirm(text);
    }
    // Returns false when cancelled; `value` is changed only on OK.
    virtual bool inputText(const QString& caption, const QString& prompt, QString& value) = 0;
    virtual bool inputDate(const QString& prompt, QDate& value) = 0;
    // Empty result when cancelled.
    virtual QString openFileName(const QString& caption, const QString& filter) = 0;
    virtual QString saveFileName(const QString& caption, const QString& filter, const QString& suggested) = 0;
    virtual QString existingFolder(const QString& caption) = 0;
};

// The caption of a box that does not carry the program title.
class Caption
{
public:
    explicit Caption(const QString& text) : m_text(text) {}
    static Caption info() { return Caption(QStringLiteral("信息")); }
    static Caption error() { return Caption(QStringLiteral("错误")); }
    static Caption question() { return Caption(QStringLiteral("询问")); }
    static Caption hint() { return Caption(QStringLiteral("提示")); }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The process-wide prompts; a plain stderr writer until the program or a test installs its own.
Prompts& prompts();
// Installs `p` (not owned) and returns the previous one; nullptr restores the default.
Prompts* setPrompts(Prompts* p);

// The shared message functions. With `abandon` set they throw AbortSilently after the box.
// Without a caption the box carries the program title.
void ShowInfo(const QString& text, bool abandon = false);
void ShowWarning(const QString& text, bool abandon = false);
void ShowError(const QString& text, bool abandon = false);
bool Confirm(const QString& text);
void ShowInfo(const Caption& caption, const QString& text, bool abandon = false);
void ShowWarning(const Caption& caption, const QString& text, bool abandon = false);
void ShowError(const Caption& caption, const QString& text, bool abandon = false);
bool Confirm(const Caption& caption, const QString& text);
bool InputText(const QString& caption, const QString& prompt, QString& value);
bool InputDate(const QString& prompt, QDate& value);

} // namespace dedizo
