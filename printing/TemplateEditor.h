#pragma once

#include "printing/LabelTemplate.h"

#include <QObject>
#include <QRectF>

class QUndoStack;

namespace dedizo::printing {

// The edits of the template designer, without a window: one template, the
// selected item, and every change as an undoable step on a QUndoStack.
// Repeated moves or resizes of one item (an arrow key held down, a mouse
// drag) merge into one step until something else is done.
class TemplateEditor : public QObject
{
    Q_OBJECT
public:
    explicit TemplateEditor(QObject* parent = nullptr);
    ~TemplateEditor() override;

    const LabelTemplate& labelTemplate() const { return m_template; }
    // Starts afresh: no undo history, nothing selected, clean.
    void setTemplate(const LabelTemplate& t);
    bool load(const QString& path, QString* error = nullptr);
    // The user's copy of a shipped ".ptf" is its ".ptfc" beside it; a design is
    // never written over the shipped file.
    static QString savePathFor(const QString& templatePath);
    // Writes the template to savePathFor(path) at once (a failed write leaves
    // the old file) and marks the stack clean.
    bool save(const QString& path, QString* error = nullptr);
    bool isModified() const;

    QUndoStack* undoStack() const { return m_undo; }

    int selected() const { return m_selected; } // -1: none
    void select(int index);
    // Tab order: the next (or previous) item, wrapping.
    void selectNext(bool backwards = false);
    // Topmost item whose box holds the point (mm, label coordinates), or -1.
    int itemAt(QPointF mm, double tolerance = 1.0) const;

    // Item box in mm: a line's box runs from (x, y) to (x2, y2).
    QRectF itemRect(int index) const;

    int addItem(const LabelItem& item); // selects it; returns its index
    // A new item of the type with sensible defaults, placed on the label.
    static LabelItem newItem(ItemType type, const SheetGeometry& sheet);
    void removeItem(int index);
    void moveItem(int index, double dx, double dy);
    // Width and height change by dw, dh (a line's end point moves); never
    // below 1 mm.
    void resizeItem(int index, double dw, double dh);
    void setItemRect(int index, const QRectF& mm);
    void setItem(int index, const LabelItem& item, const QString& what = QString());
    void setSheet(const SheetGeometry& sheet, const QString& what = QString());
    void setName(const QString& name);
    // Ends merging of moves and resizes into the previous step.
    void endMerge() { ++m_mergeSerial; }

    // Step in mm of an arrow key: 1, Shift 5, Ctrl 0.1.
    static double keyStep(Qt::KeyboardModifiers modifiers);
    // Arrow keys move the selected item, with Alt they resize it; Delete
    // removes it; Tab selects the next. Returns true when handled.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

signals:
    void changed();
    void selectionChanged(int index);

private:
    class Step;
    friend class Step;
    void apply(const LabelTemplate& after, const QString& text, int mergeKind, int mergeItem,
               int selectAfter);
    void restore(const LabelTemplate& t, int selected);

    LabelTemplate m_template;
    QUndoStack* m_undo = nullptr;
    int m_selected = -1;
    int m_mergeSerial = 0;
};

} // namespace dedizo::printing
