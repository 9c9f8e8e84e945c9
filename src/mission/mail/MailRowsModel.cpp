#include "mission/mail/MailRowsModel.h"

int MailRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MailRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Mission::Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole:
        return row.when.isEmpty() ? row.title : row.title + QStringLiteral(", ") + row.when;
    case RowRole:
        return QVariant::fromValue(row);
    case IdRole:
        return row.id;
    case WhenRole:
        return row.when;
    case TextRole:
        return row.text;
    case PhotosRole:
        return QVariant::fromValue(row.photos.value_or(QList<qint64>()));
    case PickedRole:
        return m_picked ? QVariant(m_picked->contains(row.id)) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> MailRowsModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(RowRole, "row");
    names.insert(IdRole, "id");
    names.insert(WhenRole, "when");
    names.insert(TextRole, "text");
    names.insert(PhotosRole, "photos");
    names.insert(PickedRole, "picked");
    return names;
}

void MailRowsModel::setRows(const QList<Mission::Row>& rows)
{
    if (rows == m_rows)
        return;
    const auto ids = [](const QList<Mission::Row>& list) {
        QList<QString> out;
        out.reserve(list.size());
        for (const Mission::Row& row : list)
            out.append(row.id);
        return out;
    };
    RowsUpdate<Mission::Row> update;
    update.make = [&rows](int i) { return rows.at(i); };
    update.take = [&rows](Mission::Row& row, int i) {
        if (row == rows.at(i))
            return false;
        row = rows.at(i);
        return true;
    };
    updateRows(QModelIndex(), m_rows, ids(m_rows), ids(rows), update);
}

void MailRowsModel::setPicked(const std::optional<QSet<QString>>& picked)
{
    if (picked == m_picked)
        return;
    m_picked = picked;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {PickedRole});
}
