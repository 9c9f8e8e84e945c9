#pragma once

#include "mission/Mission.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class MissionJobs;
class MissionStore;

// To-dos, quick notes and search: on the main home base, or in the vault on this device while the
// feed is offline or when no home base answered at all (a refusal from the Mac is shown, not
// overridden). A to-do being changed is pending in the jobs under "<path>#<line>". Failures are
// published in the feed's error. Main thread; the vault's reads and edits leave it.
class MissionNotes : public QObject
{
    Q_OBJECT
public:
    MissionNotes(MissionStore& feed, MissionJobs& jobs, QObject* parent = nullptr);

    void setTodo(const QString& path, qint64 line, const QString& raw, bool done, bool archive,
                 std::function<void()> finished = {});
    void saveNote(const QString& text, std::function<void(bool saved)> done = {});
    void search(const QString& query, std::function<void(const std::optional<Mission::SearchResult>&)> done);

private:
    void searchOffline(const QString& query,
                       std::function<void(const std::optional<Mission::SearchResult>&)> done);
    void todoOnVault(const QString& path, qint64 line, const QString& raw, bool done, bool archive,
                     std::function<void()> finished);
    void noteOnVault(const QString& text, std::function<void(bool)> done);

    MissionStore& m_feed;
    MissionJobs& m_jobs;
};
