/*
 * A QTreeWidget mirroring a NavigationTree model held in m_model, with each item storing its
 * node's address under NodeRole. Building clears both, fills the model (the whole navigation or
 * just the class root), and then sync creates the items. Sync only appends items for nodes beyond
 * the existing children and pairs items with nodes by index, so nodes must keep their positions
 * and removals must go through removeItem. Expanding an item asks the model to load that class's
 * children and syncs again; m_syncing stops expansions made by a sync from re-entering.
 */
#include "catalogue/refdata/ui/NavigationTreeWidget.h"

#include <QApplication>
#include <QHash>
#include <QStyle>
#include <QTreeWidgetItemIterator>

namespace dedizo {

namespace {

constexpr int NodeRole = Qt::UserRole + 1;

QIcon styleIcon(int image)
{
    QStyle* style = QApplication::style();
    switch (image) {
    case NavigationNode::RootImage:
        return style->standardIcon(QStyle::SP_DirHomeIcon);
    case NavigationNode::ClassImage:
        return style->standardIcon(QStyle::SP_DirIcon);
    case NavigationNode::CategoryImage:
        return style->standardIcon(QStyle::SP_FileDialogListView);
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

// The style's icons are decoded from image files each time they are asked
// for; a tree asks once per node, so each is made once per tree fill.
QIcon imageIcon(int image, QHash<int, QIcon>& made)
{
    auto it = made.find(image);
    if (it == made.end())
        it = made.insert(image, styleIcon(image));
    return *it;
}

void fillItem(QTreeWidgetItem* item, NavigationNode* node, QHash<int, QIcon>& icons)
{
    item->setText(0, node->caption);
    item->setIcon(0, imageIcon(node->image, icons));
    // The item stores the node's address as an integer, so it is valid only while the node stays
    // in m_model.
    item->setData(0, NodeRole, QVariant::fromValue(quintptr(node)));
}

void syncChildren(QTreeWidgetItem* item, NavigationNode* node, QHash<int, QIcon>& icons)
{
    // Example: an item with 2 children whose node has 5 gets items for nodes 2, 3 and 4 appended.
    // Existing items are neither relabelled nor removed here.
    for (int i = item->childCount(); i < int(node->children.size()); ++i) {
        auto* child = new QTreeWidgetItem(item);
        fillItem(child, node->children[i].get(), icons);
    }
    // Children are paired with nodes by index and filled recursively.
    for (int i = 0; i < item->childCount(); ++i)
        syncChildren(item->child(i), node->children[i].get(), icons);
    // setExpanded emits itemExpanded, which expandItem ignores while m_syncing is set.
    if (node->expanded && !item->isExpanded())
        item->setExpanded(true);
}

} // namespace

void FillNavigationTree(QTreeWidget* tree, const NavigationTree& model)
{
    // Each fill builds its own icon cache, shared by all the nodes it visits.
    QHash<int, QIcon> icons;
    for (int i = tree->topLevelItemCount(); i < int(model.roots.size()); ++i) {
        auto* item = new QTreeWidgetItem(tree);
        fillItem(item, model.roots[i].get(), icons);
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        syncChildren(tree->topLevelItem(i), model.roots[i].get(), icons);
}

NavigationTreeWidget::NavigationTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setMinimumWidth(200);
    connect(this, &QTreeWidget::itemExpanded, this, &NavigationTreeWidget::expandItem);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { Q_EMIT nodeSelected(nodeOf(current)); });
}

void NavigationTreeWidget::build()
{
    // Repaints are held off while the whole tree is rebuilt.
    setUpdatesEnabled(false);
    // Items are cleared before the model, because the items hold addresses of the model's nodes.
    clear();
    m_model.clear();
    BuildNavigationTree(m_model);
    sync();
    setUpdatesEnabled(true);
}

void NavigationTreeWidget::buildClassTree()
{
    setUpdatesEnabled(false);
    clear();
    m_model.clear();
    AddClassRoot(m_model);
    sync();
    setUpdatesEnabled(true);
}

void NavigationTreeWidget::sync()
{
    m_syncing = true;
    FillNavigationTree(this, m_model);
    m_syncing = false;
}

NavigationNode* NavigationTreeWidget::nodeOf(const QTreeWidgetItem* item)
{
    // A null item gives null, and so does an item without NodeRole data, whose value reads as 0.
    return item ? reinterpret_cast<NavigationNode*>(item->data(0, NodeRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* NavigationTreeWidget::itemOf(const NavigationNode* node) const
{
    // A linear walk over every item, comparing stored node addresses.
    for (QTreeWidgetItemIterator it(const_cast<NavigationTreeWidget*>(this)); *it; ++it)
        if (nodeOf(*it) == node)
            return *it;
    return nullptr;
}

QString NavigationTreeWidget::currentCondition() const
{
    const NavigationNode* node = currentNode();
    return node ? NodeCondition(*node) : QString();
}

void NavigationTreeWidget::expandItem(QTreeWidgetItem* item)
{
    NavigationNode* node = nodeOf(item);
    // Items without a node, and expansions made during a sync, load nothing.
    if (!node || m_syncing)
        return;
    ExpandClassNode(*node);
    sync();
}

QTreeWidgetItem* NavigationTreeWidget::addClassChild(QTreeWidgetItem* parent, int classId,
                                                     const QString& code, const QString& name)
{
    NavigationNode* parentNode = nodeOf(parent);
    if (!parentNode)
        return nullptr;
    NavigationNode* node = AddClassChild(*parentNode, classId, code, name);
    sync();
    return itemOf(node);
}

QTreeWidgetItem* NavigationTreeWidget::findClassItem(int classId) const
{
    const NavigationNode* selected = currentNode();
    // When the selected node is the class, the current item is returned without searching.
    if (selected && selected->classId && *selected->classId == classId)
        return currentItem();
    return itemOf(m_model.findClass(classId));
}

void NavigationTreeWidget::updateClassItem(QTreeWidgetItem* item, const QString& code, const QString& name)
{
    NavigationNode* node = nodeOf(item);
    if (!node)
        return;
    // The payload keeps the code, and the caption is rebuilt from code and name; only this item's
    // text changes.
    node->payload = code;
    node->caption = ClassNodeCaption(code, name);
    item->setText(0, node->caption);
}

void NavigationTreeWidget::removeItem(QTreeWidgetItem* item)
{
    NavigationNode* node = nodeOf(item);
    if (!node)
        return;
    delete item; // the widget's item first: it points at the node
    m_model.remove(node);
}

} // namespace dedizo
