#pragma once

#include "mission/Mission.h"
#include "mission/sections/RowLines.h"
#include "mission/sections/RowListModel.h"

#include <QObject>
#include <QUrl>

class MissionJobs;
class MissionNotes;
class MissionStore;

// One month of checked-off to-dos: "2025-03" and "March 2025", or "none" and "No date".
struct ArchiveMonth
{
    QString id;
    QString title;
    QList<Mission::Archive> rows;
    bool operator==(const ArchiveMonth&) const = default;
};

// The Archives screen: the checked-off to-dos ("✓") grouped by the month they were done, in feed
// order, each of them restorable into its note when the feed says where (path and raw line); then
// the journal wrap roll-up, every other archive item with its glyph. Keeps no state: groups and
// pending marks follow the feed and the jobs' pending set.
class ArchivesSectionModel : public QObject, private RowSource
{
    Q_OBJECT
public:
    ArchivesSectionModel(MissionStore& store, MissionJobs& jobs, MissionNotes& notes,
                         QObject* parent = nullptr);
    ~ArchivesSectionModel() override;

    // The groups, in the order of their first items; nothing is sorted.
    static QList<ArchiveMonth> months(const QList<Mission::Archive>& rows);

    RowListModel& rows() { return m_rows; }
    bool isChecked(int item) const { return m_items.at(item).checked; }
    const Mission::Archive& archive(int item) const;
    RowLines lines(int item) const;
    bool isPending(int item) const;
    RowActions actions(int item) const override;
    // Puts the to-do back: once its change is under way, a second one sends nothing.
    void restore(const Mission::Archive& archive);

Q_SIGNALS:
    void openLink(const QUrl& url);

private:
    struct Item
    {
        bool checked = true;
        int index = 0;
    };
    bool canActivate(int item) const override;
    void activate(int item) override;
    void rebuild();

    MissionStore& m_store;
    MissionJobs& m_jobs;
    MissionNotes& m_notes;
    RowListModel m_rows;
    QList<Mission::Archive> m_archives;
    QList<Item> m_items;
};
