/*
 * Stands in for the program's message, question, input and file windows in tests. Every prompt is
 * appended to `shown`, and answers come in order from queues the test fills before acting. The
 * constructor installs this object through setPrompts and the destructor puts back the one it
 * replaced, so instances must end in reverse order of creation.
 */
#pragma once

#include "core/Prompts.h"

#include <QList>
#include <QQueue>

namespace dedizo::test {

// Prompts for tests: records every message and answers questions from a
// script set up before the action. Installs itself for its lifetime.
class ScriptedPrompts final : public Prompts
{
public:
    struct Shown
    {
        Icon icon;
        QString text;
        QString caption; // empty: the program title
    };

    ScriptedPrompts() { m_previous = setPrompts(this); }
    ~ScriptedPrompts() override { setPrompts(m_previous); }

    QList<Shown> shown;
    QQueue<bool> confirmAnswers;   // empty queue answers true
    QQueue<QVariant> inputAnswers; // QString / QDate; an invalid QVariant cancels
    QQueue<QString> fileAnswers;   // empty string cancels

    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    // Empties only the record; answers still queued stay for later prompts.
    void clear() { shown.clear(); }

    QString lastCaption() const { return shown.isEmpty() ? QString() : shown.last().caption; }

    void message(Icon icon, const QString& text) override { message(icon, text, QString()); }
    bool confirm(const QString& text) override { return confirm(text, QString()); }
    void message(Icon icon, const QString& text, const QString& caption) override
    {
        shown.append({icon, text, caption});
    }
    bool confirm(const QString& text, const QString& caption) override
    {
        shown.append({Icon::Question, text, caption});
        // With no scripted answer a question gets true, so a test that queues nothing accepts
        // every question.
        return confirmAnswers.isEmpty() ? true : confirmAnswers.dequeue();
    }
    bool inputText(const QString& caption, const QString& prompt, QString& value) override
    {
        shown.append({Icon::Question, prompt, caption});
        if (inputAnswers.isEmpty())
            return false;
        // inputText and inputDate draw from one shared queue, so answers must be queued in the
        // order the prompts will be asked.
        const QVariant v = inputAnswers.dequeue();
        if (!v.isValid())
            return false;
        value = v.toString();
        return true;
    }
    bool inputDate(const QString& prompt, QDate& value) override
    {
        // A date prompt carries no caption, so it is recorded with an empty one.
        shown.append({Icon::Question, prompt, QString()});
        if (inputAnswers.isEmpty())
            return false;
        const QVariant v = inputAnswers.dequeue();
        if (!v.isValid())
            return false;
        value = v.toDate();
        return true;
    }
    QString openFileName(const QString&, const QString&) override { return nextFile(); }
    QString saveFileName(const QString&, const QString&, const QString&) override { return nextFile(); }
    QString existingFolder(const QString&) override { return nextFile(); }

private:
    // Open, save and folder choosers all draw from one queue in call order; an empty queue gives
    // the empty string that means cancel.
    QString nextFile() { return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue(); }
    Prompts* m_previous = nullptr;
};

} // namespace dedizo::test
