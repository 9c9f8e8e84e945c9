#include "mission/sections/RowListModel.h"

QString RowEntry::identity() const
{
    return QChar(u'0' + int(kind)) + (key.isEmpty() ? text : key);
}

RowSource::~RowSource() = default;

RowActions RowSource::actions(int) const
{
    return {};
}

bool RowSource::isEnabled(int) const
{
    return true;
}

bool RowSource::canActivate(int) const
{
    return true;
}

void RowSource::activate(int) {}

RowListModel::RowListModel(RowSource* source, QObject* parent) : KeyedRows(parent), m_source(source) {}

int RowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RowEntry& e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return e.text;
    case KindRole:
        return int(e.kind);
    case ItemRole:
        return e.item;
    default:
        return {};
    }
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    const RowEntry& e = m_entries.at(index.row());
    if (e.kind != RowEntry::Kind::item)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    Qt::ItemFlags f = Qt::ItemNeverHasChildren;
    if (m_source->isEnabled(e.item))
        f |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return f;
}

void RowListModel::setEntries(QList<RowEntry> entries)
{
    if (entries != m_entries) {
        const auto identities = [](const QList<RowEntry>& list) {
            QList<QString> out;
            out.reserve(list.size());
            for (const RowEntry& e : list)
                out.append(e.identity());
            return out;
        };
        RowsUpdate<RowEntry> update;
        update.make = [&entries](int i) { return entries.at(i); };
        update.take = [&entries](RowEntry& e, int i) {
            if (e == entries.at(i))
                return false;
            e = entries.at(i);
            return true;
        };
        updateRows(QModelIndex(), m_entries, identities(m_entries), identities(entries), update);
    }
    // An item draws from its section's data, which may have changed under the same line.
    refresh();
}

void RowListModel::refresh()
{
    if (m_entries.isEmpty())
        return;
    Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1), {LookRole});
}
