/*
 * Holds one label template and the selected item index, and turns every edit into a Step on a
 * QUndoStack. Each Step stores whole before and after copies of the template. Edit methods build a
 * changed copy and pass it to apply, which pushes a Step. The stack runs that Step's redo at once,
 * and redo and undo both go through restore, the only place that replaces the template and emits
 * changed. A serial bumped by endMerge decides merging: a step joins the previous one only with
 * the same kind, the same item and an unchanged serial.
 */
#include "printing/TemplateEditor.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace dedizo::printing {

namespace {

// Smallest width and height of a box item, in millimetres.
constexpr double kMinSize = 1.0;

// Hundredths of a millimetre, so that ten 0.1 mm steps make exactly 1 mm.
double snap(double mm)
{
    // Example: ten additions of 0.1 give 1.0000000000000002, which rounds back to 1.
    return std::round(mm * 100) / 100;
}

enum MergeKind
{
    // QUndoStack never merges a command whose id is -1, so these edits always stay separate steps.
    NoMerge = -1,
    // Distinct ids keep moves, resizes and rectangle drags from merging into each other.
    MergeMove = 1,
    MergeResize = 2,
    MergeRect = 3
};

} // namespace

// Whole-template snapshots: a template is a few dozen items, and a snapshot
// cannot get out of step with the edit it undoes.
class TemplateEditor::Step : public QUndoCommand
{
public:
    Step(TemplateEditor* editor, LabelTemplate before, LabelTemplate after, const QString& text,
         int mergeKind, int mergeItem, int mergeSerial, int selectBefore, int selectAfter)
        : QUndoCommand(text), m_editor(editor), m_before(std::move(before)), m_after(std::move(after)),
          m_kind(mergeKind), m_item(mergeItem), m_serial(mergeSerial), m_selectBefore(selectBefore),
          m_selectAfter(selectAfter)
    {
    }
    int id() const override { return m_kind; }
    bool mergeWith(const QUndoCommand* other) override
    {
        // QUndoStack offers a merge only between commands with equal ids, so the other command is
        // a Step too.
        const auto* o = static_cast<const Step*>(other);
        if (o->m_item != m_item || o->m_serial != m_serial)
            return false;
        // This step keeps its own before state and takes the newer after state, so undoing a whole
        // drag returns to where it started.
        m_after = o->m_after;
        m_selectAfter = o->m_selectAfter;
        return true;
    }
    // Also runs when the stack pushes the step, which is how each edit takes effect.
    void redo() override { m_editor->restore(m_after, m_selectAfter); }
    void undo() override { m_editor->restore(m_before, m_selectBefore); }

private:
    TemplateEditor* m_editor;
    LabelTemplate m_before, m_after;
    int m_kind, m_item, m_serial, m_selectBefore, m_selectAfter;
};

TemplateEditor::TemplateEditor(QObject* parent) : QObject(parent), m_undo(new QUndoStack(this))
{
}

TemplateEditor::~TemplateEditor() = default;

void TemplateEditor::setTemplate(const LabelTemplate& t)
{
    // Clearing first drops steps whose snapshots belong to the previous template.
    m_undo->clear();
    m_template = t;
    m_selected = -1;
    // Marks the fresh state as saved, so isModified is false until the next edit.
    m_undo->setClean();
    emit changed();
    emit selectionChanged(-1);
}

bool TemplateEditor::load(const QString& path, QString* error)
{
    LabelTemplate t;
    // On failure the current template and its history stay as they were.
    if (!loadLabelTemplate(path, t, error))
        return false;
    setTemplate(t);
    return true;
}

QString TemplateEditor::savePathFor(const QString& templatePath)
{
    // Case does not matter: "a.PTF" is saved as "a.PTFc"; other paths are written in place.
    if (templatePath.endsWith(QLatin1String(".ptf"), Qt::CaseInsensitive))
        return templatePath + QLatin1Char('c');
    return templatePath;
}

bool TemplateEditor::save(const QString& path, QString* error)
{
    QSaveFile f(savePathFor(path));
    // Any failed stage skips commit, so the temporary file is dropped; the error names the path
    // actually used, such as the .ptfc file.
    if (!f.open(QIODevice::WriteOnly) || f.write(labelTemplateToJson(m_template)) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("无法保存模板 %1：%2").arg(f.fileName(), f.errorString());
        return false;
    }
    m_undo->setClean();
    return true;
}

bool TemplateEditor::isModified() const
{
    // Undoing back to the saved state makes this false again.
    return !m_undo->isClean();
}

void TemplateEditor::select(int index)
{
    // Out-of-range indexes, such as -2 or one past the end, mean no selection.
    if (index < -1 || index >= m_template.items.size())
        index = -1;
    if (index == m_selected)
        return;
    m_selected = index;
    // A new selection ends merging, so coming back to an item after selecting another starts a new
    // step.
    endMerge();
    emit selectionChanged(index);
}

void TemplateEditor::selectNext(bool backwards)
{
    const int n = int(m_template.items.size());
    if (n == 0)
        return;
    if (m_selected < 0)
        select(backwards ? n - 1 : 0);
    else
        select((m_selected + (backwards ? n - 1 : 1)) % n);
}

QRectF TemplateEditor::itemRect(int index) const
{
    if (index < 0 || index >= m_template.items.size())
        return {};
    const LabelItem& it = m_template.items.at(index);
    if (it.type == ItemType::Line)
        return QRectF(QPointF(it.x, it.y), QPointF(it.x2, it.y2)).normalized();
    return QRectF(it.x, it.y, it.w, it.h);
}

int TemplateEditor::itemAt(QPointF mm, double tolerance) const
{
    // The search starts from the last item, so among overlapping items the highest index wins; the
    // tolerance lets a zero-height line be hit.
    for (int i = int(m_template.items.size()) - 1; i >= 0; --i)
        if (itemRect(i).adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(mm))
            return i;
    return -1;
}

LabelItem TemplateEditor::newItem(ItemType type, const SheetGeometry& sheet)
{
    LabelItem it;
    it.type = type;
    const double w = sheet.labelWidth, h = sheet.labelHeight;
    switch (type) {
    case ItemType::Text:
        it.x = 2;
        it.y = 2;
        it.w = std::max(kMinSize, w - 4);
        it.h = std::min(6.0, h);
        it.expression = QStringLiteral("'文本'");
        break;
    case ItemType::Barcode:
        it.x = 2;
        // Example for a 30 mm high label: y is 7.5 and the height, min(18, 20.5), is 18.
        it.y = std::min(8.0, h / 4);
        it.w = std::max(kMinSize, w - 4);
        it.h = std::max(kMinSize, std::min(18.0, h - it.y - 2));
        it.field = QStringLiteral("BookBarCode");
        break;
    case ItemType::Picture:
        it.x = 2;
        it.y = 2;
        it.w = std::min(20.0, w / 3);
        it.h = std::min(25.0, h - 4);
        it.field = QStringLiteral("PicContent");
        break;
    case ItemType::Line:
        it.x = 2;
        it.y = h / 2;
        it.x2 = w - 2;
        it.y2 = h / 2;
        break;
    case ItemType::Rect:
        it.x = 1;
        it.y = 1;
        it.w = std::max(kMinSize, w - 2);
        it.h = std::max(kMinSize, h - 2);
        break;
    }
    return it;
}

void TemplateEditor::apply(const LabelTemplate& after, const QString& text, int mergeKind, int mergeItem,
                           int selectAfter)
{
    // The current template and selection become the before state. The serial is read now, so an
    // endMerge after this push prevents later merging into it.
    m_undo->push(new Step(this, m_template, after, text, mergeKind, mergeItem, m_mergeSerial, m_selected,
                          selectAfter));
}

void TemplateEditor::restore(const LabelTemplate& t, int selected)
{
    m_template = t;
    emit changed();
    // An undo can bring back a selection beyond a shorter item list; such an index becomes -1.
    if (selected >= m_template.items.size())
        selected = -1;
    // changed is always emitted, but selectionChanged only when the selection really changes.
    if (selected != m_selected) {
        m_selected = selected;
        emit selectionChanged(selected);
    }
}

int TemplateEditor::addItem(const LabelItem& item)
{
    // Merging is ended before and after, so the add never joins a neighbouring step; the new item
    // is selected through selectAfter.
    endMerge();
    LabelTemplate t = m_template;
    t.items << item;
    const int index = int(t.items.size()) - 1;
    apply(t, QStringLiteral("添加项目"), NoMerge, index, index);
    endMerge();
    return index;
}

void TemplateEditor::removeItem(int index)
{
    if (index < 0 || index >= m_template.items.size())
        return;
    endMerge();
    LabelTemplate t = m_template;
    t.items.removeAt(index);
    // Keeps the same position selected, or the new last item: removing index 2 of 3 selects 1, and
    // removing the only item selects none.
    const int next = t.items.isEmpty() ? -1 : std::min(index, int(t.items.size()) - 1);
    apply(t, QStringLiteral("删除项目"), NoMerge, index, next);
    endMerge();
}

void TemplateEditor::moveItem(int index, double dx, double dy)
{
    // A zero delta returns early, so no empty step is pushed.
    if (index < 0 || index >= m_template.items.size() || (dx == 0 && dy == 0))
        return;
    LabelTemplate t = m_template;
    LabelItem& it = t.items[index];
    it.x = snap(it.x + dx);
    it.y = snap(it.y + dy);
    // Both corners move, which is what shifts a line.
    it.x2 = snap(it.x2 + dx);
    it.y2 = snap(it.y2 + dy);
    apply(t, QStringLiteral("移动"), MergeMove, index, index);
}

void TemplateEditor::resizeItem(int index, double dw, double dh)
{
    if (index < 0 || index >= m_template.items.size() || (dw == 0 && dh == 0))
        return;
    LabelTemplate t = m_template;
    LabelItem& it = t.items[index];
    if (it.type == ItemType::Line) {
        // A line has no minimum size: only its end point moves.
        it.x2 = snap(it.x2 + dw);
        it.y2 = snap(it.y2 + dh);
    } else {
        // Example: width 1.5 with dw -1 gives 0.5, which is raised to 1.
        it.w = std::max(kMinSize, snap(it.w + dw));
        it.h = std::max(kMinSize, snap(it.h + dh));
    }
    apply(t, QStringLiteral("改变大小"), MergeResize, index, index);
}

void TemplateEditor::setItemRect(int index, const QRectF& r)
{
    if (index < 0 || index >= m_template.items.size())
        return;
    LabelTemplate t = m_template;
    LabelItem& it = t.items[index];
    if (it.type == ItemType::Line) { // keep the line's direction within its new box
        // Example: a line from (10, 5) to (2, 5) given a box with left 3 and right 9 now runs from
        // x 9 to x 3, still right to left. Line coordinates are not snapped.
        const bool flipX = it.x2 < it.x, flipY = it.y2 < it.y;
        it.x = flipX ? r.right() : r.left();
        it.x2 = flipX ? r.left() : r.right();
        it.y = flipY ? r.bottom() : r.top();
        it.y2 = flipY ? r.top() : r.bottom();
    } else {
        it.x = snap(r.x());
        it.y = snap(r.y());
        it.w = std::max(kMinSize, snap(r.width()));
        it.h = std::max(kMinSize, snap(r.height()));
    }
    // Drag moves and drag resizes of box items share this kind, so one drag becomes one step.
    apply(t, QStringLiteral("移动"), MergeRect, index, index);
}

void TemplateEditor::setItem(int index, const LabelItem& item, const QString& what)
{
    if (index < 0 || index >= m_template.items.size())
        return;
    // Property edits never merge, even repeated edits of the same item.
    endMerge();
    LabelTemplate t = m_template;
    t.items[index] = item;
    apply(t, what.isEmpty() ? QStringLiteral("修改属性") : what, NoMerge, index, index);
}

void TemplateEditor::setSheet(const SheetGeometry& sheet, const QString& what)
{
    endMerge();
    LabelTemplate t = m_template;
    t.sheet = sheet;
    // With mergeItem -1 and the current selection passed on, the selection survives a sheet
    // change.
    apply(t, what.isEmpty() ? QStringLiteral("修改纸张") : what, NoMerge, -1, m_selected);
}

void TemplateEditor::setName(const QString& name)
{
    if (name == m_template.name)
        return;
    endMerge();
    LabelTemplate t = m_template;
    t.name = name;
    apply(t, QStringLiteral("修改名称"), NoMerge, -1, m_selected);
}

double TemplateEditor::keyStep(Qt::KeyboardModifiers modifiers)
{
    // Ctrl is checked first, so Ctrl+Shift gives 0.1.
    if (modifiers & Qt::ControlModifier)
        return 0.1;
    if (modifiers & Qt::ShiftModifier)
        return 5;
    return 1;
}

bool TemplateEditor::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Tab is handled even with nothing selected; Backtab or Shift makes it go backwards.
        selectNext(key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier));
        return true;
    }
    if (m_selected < 0)
        return false;
    if (key == Qt::Key_Delete) {
        removeItem(m_selected);
        return true;
    }
    const double s = keyStep(modifiers);
    double dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left:
        dx = -s;
        break;
    case Qt::Key_Right:
        dx = s;
        break;
    case Qt::Key_Up:
        dy = -s;
        break;
    case Qt::Key_Down:
        dy = s;
        break;
    default:
        return false;
    }
    // Held arrow keys push steps of one kind for one item with no endMerge between them, so they
    // merge into one step.
    if (modifiers & Qt::AltModifier)
        resizeItem(m_selected, dx, dy);
    else
        moveItem(m_selected, dx, dy);
    return true;
}

} // namespace dedizo::printing
