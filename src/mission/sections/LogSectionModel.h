#pragma once

#include "mission/Mission.h"
#include "mission/sections/RowLines.h"
#include "mission/sections/RowListModel.h"

#include <QObject>
#include <QUrl>

class MissionJobs;
class MissionStore;

// The Ingest Log screen: what became of each captured item, when and by whom, in feed order. A
// click opens the log note at the entry's heading; an entry that added a calendar event can take
// it back ("Undo"), once at a time: while the jobs hold "cal|<uid>" the undo sends nothing more.
class LogSectionModel : public QObject, private RowSource
{
    Q_OBJECT
public:
    LogSectionModel(MissionStore& store, MissionJobs& jobs, QObject* parent = nullptr);
    ~LogSectionModel() override;

    static bool canUndo(const Mission::LogRow& row) { return row.undo && !row.undo->isEmpty(); }
    // The log note at the entry's heading.
    static QUrl link(const Mission::LogRow& row);

    RowListModel& rows() { return m_rows; }
    const QList<Mission::LogRow>& entries() const { return m_log; }
    RowLines lines(int item) const;
    bool isPending(int item) const;
    RowActions actions(int item) const override;
    void undo(const QString& uid);

Q_SIGNALS:
    void openLink(const QUrl& url);

private:
    bool canActivate(int item) const override { return !isPending(item); }
    void activate(int item) override;
    void rebuild();

    MissionStore& m_store;
    MissionJobs& m_jobs;
    RowListModel m_rows;
    QList<Mission::LogRow> m_log;
};
