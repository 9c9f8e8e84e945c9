#pragma once

#include "core/KeyedRows.h"
#include "sidebar/SidebarRow.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class SessionListModel;

// The sidebar's list as a tree for an item view: sections at the top level, their rows under
// them, the "All sessions" group under its base's section, folders under it and their entries
// under those. It only translates: each build of the sidebar's list is compared with the rows it
// shows, level by level through their ids, and only what changed is announced (rows removed, moved,
// inserted, data changed), so a refresh keeps the view's scroll position, selection and open
// groups. A chat changed in place whose row the source names (rowChanged) is announced as that
// row's change alone, with nothing compared. Rows of a section's user order can be dragged within
// their section.
class SessionListItemModel : public KeyedRows<QAbstractItemModel>
{
    Q_OBJECT
public:
    enum Role
    {
        KindRole = Qt::UserRole + 1, // int(SidebarRow::Kind)
        IdRole,                      // the row's id among its siblings
        OpenRole,                    // groups: open
    };

    static QString rowMimeType() { return QStringLiteral("application/x-dunmere-sidebar-row"); }

    // Shows rows set by hand (setNodes).
    explicit SessionListItemModel(QObject* parent = nullptr);
    // Shows source's list and follows it; drops reorder its sections.
    explicit SessionListItemModel(SessionListModel& source, QObject* parent = nullptr);
    ~SessionListItemModel() override;

    // Brings the rows in line with nodes, announcing only the differences. The rows are not
    // copied: the model keeps nodes (a shared list) and shows its rows.
    void setNodes(const QList<SidebarNode>& nodes);

    // The row at index; nullptr for the invisible root or an index of another model.
    const SidebarRow* row(const QModelIndex& index) const;
    // The child of parent with that id; invalid when there is none. Looked up by id: a section
    // lists thousands of chats.
    QModelIndex find(const QString& id, const QModelIndex& parent = {}) const;
    // The rows under parent, from first to last, that hold rows or may: headings, groups, the search
    // row and any row with rows under it. A view that opens groups or places widgets on rows skips
    // the plain rows (chats, shells, entries) this way, of which a long-used list holds thousands.
    QModelIndexList branchRows(const QModelIndex& parent, int first, int last) const;
    // Whether test holds for any row, at any depth. Walks the rows themselves rather than their
    // indexes: the view asks whenever its width changes, and a long-used list holds thousands.
    bool anyRow(const std::function<bool(const SidebarRow&)>& test) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

private:
    struct Holder;
    // A row shown: a row of the kept nodes, or own when its id carries a counter, and the rows under
    // it once it holds any. Kept by value in its holder: a long-used list shows thousands of chats.
    struct Shown
    {
        const SidebarRow* row = nullptr;
        std::unique_ptr<SidebarRow> own;
        std::unique_ptr<Holder> holder;

        // Shows built under id; nullptr: under built's own id.
        void show(const SidebarRow& built, const QString* id);
    };
    // The rows under one row, or under the invisible root. An index's internal pointer is the holder
    // of its row.
    struct Holder
    {
        // The holder of the row this one is under (nullptr for the root) and that row's place in it.
        Holder* parent = nullptr;
        int rowInParent = 0;
        std::vector<Shown> children;
        // Where the children's ids stood when last looked up; checked on use, made again when wrong.
        mutable QHash<QString, int> byId;
    };

    const Shown* shownAt(const QModelIndex& index) const;
    // The rows under index (the root's when invalid); nullptr when it holds none or is of another model.
    const Holder* holderOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Holder* holder) const;
    // The row holder is under.
    const SidebarRow& rowOf(const Holder* holder) const;
    static Shown makeShown(const SidebarNode& node, Holder* parent, int row, const QString* id);
    // The siblings' ids with counters on repeated ones; empty when no id repeats.
    static QList<QString> countedIds(const QList<SidebarNode>& nodes);
    static void renumber(Holder* holder, int from = 0);
    // Brings the rows of holder, and theirs, in line with target.
    void sync(Holder* holder, const QList<SidebarNode>& target);
    // The source's chat changed in place in the row rowId of the section sectionId.
    void rowChanged(const QString& sectionId, const QString& rowId);
    // The dragged row's section and its place among the section's draggable rows, if it may drop
    // at row under parent.
    struct Drop
    {
        QString baseId;
        int source = 0;
        int destination = 0;
    };
    std::optional<Drop> dropFor(const QMimeData* data, int row, const QModelIndex& parent) const;

    // Whether the row shows the same (the id aside, which the caller compared).
    static bool same(const SidebarRow& shown, const SidebarRow& built);

    QPointer<SessionListModel> m_source;
    // The list the rows shown point into.
    QList<SidebarNode> m_nodes;
    // The invisible root's row: an empty heading.
    SidebarRow m_rootRow;
    Holder m_root;
};
