/*
 * Keeps the catalogue navigation tree as plain nodes and fills its class branches from
 * BookCate_tab as they are needed. Each node owns its children through unique_ptr and keeps a raw
 * pointer back to its parent; NavigationTree owns the top-level nodes. Class children are read one
 * level at a time through loadChildrenOf, which marks nodes as read so that no level is read
 * twice. ExpandClassNode reads one level ahead so every shown class knows whether it has
 * subclasses. NodeCondition turns a chosen node into the condition for the book list.
 */
#include "catalogue/refdata/ClassTree.h"

#include "catalogue/refdata/DataDictionary.h"
#include "core/Connection.h"
#include "core/DataModule.h"
#include "core/DbUtils.h"

#include <QHash>
#include <QSqlQuery>

namespace dedizo {

NavigationNode* NavigationNode::addChild(std::unique_ptr<NavigationNode> child)
{
    // The parent pointer is set here so that remove can find the list that owns the node.
    child->parent = this;
    children.push_back(std::move(child));
    // The vector holds unique_ptrs, so growing it does not move nodes; the returned pointer stays
    // valid while the node is in the tree.
    return children.back().get();
}

int NavigationNode::indexOf(const NavigationNode* child) const
{
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == child)
            return int(i);
    return -1;
}

NavigationNode* NavigationTree::addTopLevel(std::unique_ptr<NavigationNode> node)
{
    node->parent = nullptr;
    roots.push_back(std::move(node));
    return roots.back().get();
}

bool NavigationTree::remove(NavigationNode* node)
{
    // A node without a parent is looked for among the roots. Erasing it destroys the node and its
    // whole subtree, so no pointer into that subtree may be used afterwards.
    auto& list = node->parent ? node->parent->children : roots;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == node) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

namespace {
NavigationNode* findIn(const std::vector<std::unique_ptr<NavigationNode>>& nodes, int classId)
{
    for (const auto& n : nodes) {
        // Depth first, a node before its children, and the first match in that order is returned.
        // Category and value nodes carry no class id and fail the test, but their children are
        // still searched.
        if (n->classId && *n->classId == classId)
            return n.get();
        if (NavigationNode* found = findIn(n->children, classId))
            return found;
    }
    return nullptr;
}
} // namespace

NavigationNode* NavigationTree::findClass(int classId) const
{
    return findIn(roots, classId);
}

QString ClassNodeCaption(const QString& code, const QString& name)
{
    return code + QLatin1Char(' ') + name;
}

namespace {

// Reads the classes under every node of `parents` (by class id) in one
// statement, in the order of entry, so trees look the same on every
// database; each node is marked as read.
void loadChildrenOf(const QHash<int, NavigationNode*>& parents)
{
    if (parents.isEmpty())
        return;
    QStringList ids;
    for (auto it = parents.begin(); it != parents.end(); ++it) {
        ids << QString::number(it.key());
        // Nodes are marked before the query, so a class without subclasses also counts as read and
        // is not queried again.
        it.value()->childrenLoaded = true;
    }
    QSqlQuery q = mainConnection().select(
        QStringLiteral("SELECT BookCateID, BookCateParentID, BookCateCode, BookCateName FROM BookCate_tab "
                       "WHERE BookCateParentID IN (%1) ORDER BY BookCateID")
            .arg(ids.join(QStringLiteral(", "))));
    while (q.next()) {
        // Column 1 is BookCateParentID; a row whose parent is not among the requested nodes is
        // skipped.
        NavigationNode* parent = parents.value(q.value(1).toInt());
        if (!parent)
            continue;
        auto child = std::make_unique<NavigationNode>();
        child->classId = q.value(0).toInt();
        child->payload = q.value(2).toString();
        child->caption = ClassNodeCaption(child->payload, q.value(3).toString());
        child->image = NavigationNode::ClassImage;
        parent->addChild(std::move(child));
    }
}

} // namespace

void LoadClassChildren(NavigationNode& node)
{
    if (!node.classId || node.childrenLoaded)
        return;
    // The root has class id 0, so it reads the rows whose parent id is 0, the top-level classes.
    // Dictionary nodes have no class id and read nothing.
    loadChildrenOf({{*node.classId, &node}});
}

void ExpandClassNode(NavigationNode& node)
{
    if (!node.classId)
        return;
    LoadClassChildren(node);
    node.expanded = true;
    // The children's own children, so each shows whether it can be
    // expanded: one statement for all of them.
    QHash<int, NavigationNode*> pending;
    // Children that are already loaded are left out, so their subclasses are not added a second
    // time.
    for (const auto& child : node.children)
        if (child->classId && !child->childrenLoaded)
            pending.insert(*child->classId, child.get());
    loadChildrenOf(pending);
}

NavigationNode* AddClassRoot(NavigationTree& tree)
{
    auto root = std::make_unique<NavigationNode>();
    root->caption = QStringLiteral("全部类别");
    // Class id 0 with no payload: isClass is false and NodeCondition gives an empty condition.
    root->classId = 0;
    root->image = NavigationNode::RootImage;
    NavigationNode* node = tree.addTopLevel(std::move(root));
    ExpandClassNode(*node);
    return node;
}

NavigationNode* AddDictionaryNode(NavigationTree& tree, const QString& name)
{
    auto category = std::make_unique<NavigationNode>();
    category->caption = DictionaryCategoryTitle(name);
    category->image = NavigationNode::CategoryImage;
    QStringList values;
    DictionaryValues(name, values);
    for (const QString& value : values) {
        auto child = std::make_unique<NavigationNode>();
        child->caption = value;
        child->image = NavigationNode::ValueImage;
        // The value is quoted for SQL before it goes into the stored condition.
        child->payload = name + QStringLiteral(" = ") + QuoteSQL(value);
        category->addChild(std::move(child));
    }
    category->expanded = true;
    return tree.addTopLevel(std::move(category));
}

void BuildNavigationTree(NavigationTree& tree)
{
    AddClassRoot(tree);
    AddDictionaryNode(tree, QStringLiteral("BookType"));
}

QString NodeCondition(const NavigationNode& node)
{
    if (node.payload.isEmpty())
        return QString();
    // The trailing % takes in the class with its subclasses, e.g. payload D9 gives the pattern
    // D9%.
    if (node.isClass())
        return SQLLike(QStringLiteral("CateCode"), node.payload + QLatin1Char('%'));
    return node.payload;
}

NavigationNode* AddClassChild(NavigationNode& parent, int classId, const QString& code, const QString& name)
{
    // The class is already saved, so reading the parent's children now brings it in. The result is
    // nullptr when no child carries the id.
    if (!parent.childrenLoaded) {
        LoadClassChildren(parent);
        for (const auto& child : parent.children)
            if (child->classId && *child->classId == classId)
                return child.get();
        return nullptr;
    }
    auto child = std::make_unique<NavigationNode>();
    child->classId = classId;
    child->payload = code;
    child->caption = ClassNodeCaption(code, name);
    child->image = NavigationNode::ClassImage;
    child->childrenLoaded = true; // a class just made has no subclasses
    return parent.addChild(std::move(child));
}

bool ClassHasSubclasses(int classId)
{
    // Looks for the id in the BookCateParentID column of BookCate_tab.
    return ValueExists(QString::number(classId), QStringLiteral("BookCateParentID"),
                       QStringLiteral("BookCate_tab"), QString(), false);
}

} // namespace dedizo
