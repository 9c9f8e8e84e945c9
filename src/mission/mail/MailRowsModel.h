#pragma once

#include "core/KeyedRows.h"
#include "mission/Mission.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The rows a mail or message list shows, as an item model for its list view. It owns nothing of
// the feed: the section model hands it the rows to show (setRows) and the ticks of selection mode
// (setPicked), and it only translates each change into row signals by the rows' ids (rows hidden
// or shown again are removed or inserted, reordered rows move, edited rows repaint), so the view
// keeps its place while jobs hide rows one by one.
class MailRowsModel : public KeyedRows<QAbstractListModel>
{
    Q_OBJECT
public:
    enum Role
    {
        // The whole Mission::Row.
        RowRole = Qt::UserRole + 1,
        IdRole,
        WhenRole,
        TextRole,
        // QList<qint64>; empty when the row has no photos.
        PhotosRole,
        // Invalid outside selection mode, else whether the row is ticked.
        PickedRole,
    };

    using KeyedRows::KeyedRows;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Mission::Row>& rows() const { return m_rows; }
    const Mission::Row& rowAt(int index) const { return m_rows.at(index); }
    void setRows(const QList<Mission::Row>& rows);
    // None outside selection mode; the ticked ids inside it.
    void setPicked(const std::optional<QSet<QString>>& picked);

private:
    QList<Mission::Row> m_rows;
    std::optional<QSet<QString>> m_picked;
};
