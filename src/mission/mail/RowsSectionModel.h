#pragma once

#include "core/MissionSection.h"
#include "mission/Mission.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class MailRowsModel;
class MissionChipFlow;
class MissionJobs;
class MissionStore;

// The inbox's or the messages' list as a model: the feed's rows of that source under a header with
// their count, the spinner while the source is re-read on its Mac, the note above the rows (the
// texts' drift), and selection mode, whose one bulk action deletes the picked rows. Rows whose job
// runs (a chip text in the jobs' hidden keys) drop out of the list but still count in the header.
//
// The rows come from the store's feed and follow it; selection is this model's own and starts off
// whenever the section is built. A bulk delete asks first through the dialog facade, then runs the
// picked rows' delete chips through the chip flow one after another in row order, each awaited; the
// run belongs to the chip flow, so it goes on when the list is rebuilt or left. Main thread.
class RowsSectionModel : public QObject
{
    Q_OBJECT
public:
    RowsSectionModel(MissionSection feed, MissionStore& store, MissionJobs& jobs, MissionChipFlow& chips,
                     QObject* parent = nullptr);
    ~RowsSectionModel() override;

    // The feed's rows of a source: email, or messages for any other section.
    static QList<Mission::Row> rowsOf(const std::optional<Mission>& mission, MissionSection feed);

    MissionSection feed() const { return m_feed; }
    // Every row of the source, hidden ones included, and the ones the list shows.
    const QList<Mission::Row>& rows() const { return m_rows; }
    QList<Mission::Row> shownRows() const;
    // The shown rows with their ticks, for the list view.
    MailRowsModel* items() const { return m_items; }
    MissionStore& store() const { return m_store; }

    // "UNREAD · n", n counting hidden rows too.
    QString headerText() const;
    // The source is being re-read: the header's spinner and "CHECKING".
    bool checking() const;
    // The line above the rows (the feed's texts drift, messages only); none when empty.
    std::optional<QString> note() const;
    // With no rows: "Checking mail…" or "Checking texts…" while re-read, else the empty text.
    bool showsEmptyRow() const { return m_rows.isEmpty(); }
    QString emptyText() const;

    // Selection mode: "Select" shows while there are rows; it reads "Done" while selecting.
    bool canSelect() const { return !m_rows.isEmpty(); }
    QString selectTitle() const;
    bool selecting() const { return m_selecting; }
    // Flips selection mode; either way nothing stays picked.
    void toggleSelecting();
    const QSet<QString>& picked() const { return m_picked; }
    void togglePick(const QString& rowId);
    // "None" when every shown row is picked, else "All"; the button picks all or none.
    QString allTitle() const;
    void pickAllOrNone();
    // For each picked shown row, in row order, its first chip labelled "delete…".
    QList<Mission::Chip> deleteChips() const;
    // "Delete n", enabled when n > 0; it asks "Delete n?" before anything runs.
    QString deleteTitle() const;
    bool canDelete() const { return !deleteChips().isEmpty(); }
    void requestDelete();
    bool confirming() const { return m_confirming; }

Q_SIGNALS:
    // The header, the note, the empty row or the selection bar changed.
    void changed();

private:
    void followFeed();
    void updateItems();

    MissionSection m_feed;
    MissionStore& m_store;
    MissionJobs& m_jobs;
    MissionChipFlow& m_chips;
    MailRowsModel* m_items;
    QList<Mission::Row> m_rows;
    bool m_selecting = false;
    QSet<QString> m_picked;
    bool m_confirming = false;
};
