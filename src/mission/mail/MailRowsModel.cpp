#include "mission/mail/MailRowsModel.h"

int MailRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MailRowsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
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
    if ((removeTo(rows) || insertTo(rows)) && m_rows == rows)
        return;
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// The new rows are the old ones with some taken out: each run of vanished rows is one removal.
bool MailRowsModel::removeTo(const QList<Mission::Row>& rows)
{
    if (rows.size() >= m_rows.size())
        return false;
    // A subsequence check first, so that nothing is announced for a list that is not one.
    qsizetype j = 0;
    for (qsizetype i = 0; i < m_rows.size() && j < rows.size(); ++i) {
        if (m_rows.at(i) == rows.at(j))
            ++j;
    }
    if (j != rows.size())
        return false;
    qsizetype i = 0;
    j = 0;
    while (i < m_rows.size()) {
        if (j < rows.size() && m_rows.at(i) == rows.at(j)) {
            ++i;
            ++j;
            continue;
        }
        qsizetype end = i;
        while (end < m_rows.size() && !(j < rows.size() && m_rows.at(end) == rows.at(j)))
            ++end;
        beginRemoveRows({}, int(i), int(end - 1));
        m_rows.remove(i, end - i);
        endRemoveRows();
    }
    return true;
}

// The new rows are the old ones with some put back: each run of new rows is one insertion.
bool MailRowsModel::insertTo(const QList<Mission::Row>& rows)
{
    if (rows.size() <= m_rows.size())
        return false;
    qsizetype j = 0;
    for (qsizetype i = 0; i < rows.size() && j < m_rows.size(); ++i) {
        if (rows.at(i) == m_rows.at(j))
            ++j;
    }
    if (j != m_rows.size())
        return false;
    qsizetype i = 0;
    while (i < rows.size()) {
        if (i < m_rows.size() && rows.at(i) == m_rows.at(i)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        const qsizetype kept = m_rows.size();
        // New rows run until the next old row (or the end).
        while (end < rows.size() && !(i < kept && rows.at(end) == m_rows.at(i)))
            ++end;
        beginInsertRows({}, int(i), int(end - 1));
        for (qsizetype k = i; k < end; ++k)
            m_rows.insert(k, rows.at(k));
        endInsertRows();
        i = end;
    }
    return true;
}

void MailRowsModel::setPicked(const std::optional<QSet<QString>>& picked)
{
    if (picked == m_picked)
        return;
    m_picked = picked;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {PickedRole});
}
