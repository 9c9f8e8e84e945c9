/*
 * Carries out to-do changes, quick notes and searches, each of which can go to the home base over
 * HTTP or to the vault folder on this computer. To-dos and notes ask the base first unless the
 * feed is offline, and turn to the vault when no answer came back and a vault is chosen. An
 * offline search goes the other way round: vault first, then the base. Both routes of a change end
 * in the same callback, and the vault's work runs through OffThread, with its errors and notices
 * set on the feed afterwards.
 */
#include "mission/MissionNotes.h"

#include "main/BaseRequest.h"
#include "mission/MissionJobs.h"
#include "mission/MissionStore.h"
#include "mission/Vault.h"
#include "platform/OffThread.h"

#include <QUrl>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Call it right after root() has given no folder: it reads the vault's last problem at the moment
// of the call, and says "unknown" when there is none.
QString vaultWouldNotOpen()
{
    return QStringLiteral("Can't reach the home base, and the vault on this computer would not open: ") +
           Vault::shared().lastProblem().value_or(QStringLiteral("unknown")) + QLatin1Char('.');
}

} // namespace

MissionNotes::MissionNotes(MissionStore& feed, MissionJobs& jobs, QObject* parent)
    : QObject(parent), m_feed(feed), m_jobs(jobs)
{}

void MissionNotes::setTodo(const QString& path, qint64 line, const QString& raw, bool done, bool archive,
                           std::function<void()> finished)
{
    const QString key = path + QLatin1Char('#') + QString::number(line);
    m_jobs.setPending(key, true);
    auto end = [this, key, finished] {
        m_jobs.setPending(key, false);
        if (finished)
            finished();
    };
    if (m_feed.offline()) {
        todoOnVault(path, line, raw, done, archive, end);
        return;
    }
    QJsonObject body{{QStringLiteral("path"), path},
                     {QStringLiteral("line"), line},
                     {QStringLiteral("raw"), raw},
                     {QStringLiteral("done"), done}};
    // Sent only when archiving; otherwise the field is absent rather than false.
    if (archive)
        body.insert(QStringLiteral("archive"), true);
    const BaseRequest request = BaseRequest::post(QStringLiteral("/mission/todo"), body, 15s);
    m_feed.requests().send(this, m_feed.base(), request, [=, this](const MissionRequests::Answer& answer) {
        // Without a live feed, end is handed to load(), so the to-do stays pending until the
        // reload calls it back.
        if (answer.ok()) {
            // A live feed brings the change over its socket.
            if (!m_feed.live())
                m_feed.load(end);
            else
                end();
            return;
        }
        // Only when no answer came back at all: a refusal from the Mac is shown, not overridden.
        if (answer.noAnswer() && Vault::shared().isChosen()) {
            // end goes along uncalled, so the pending mark also covers the vault edit.
            todoOnVault(path, line, raw, done, archive, end);
            return;
        }
        // Reached by a refusal, a cancelled request, or no answer with no vault chosen. send() has
        // already published the sentence for these, except for the cancelled one.
        end();
    });
}

// Both calls pass setTodo's end, so finished is not empty and is called without a test. It has to
// run on each path, or the to-do stays pending.
void MissionNotes::todoOnVault(const QString& path, qint64 line, const QString& raw, bool done, bool archive,
                               std::function<void()> finished)
{
    const std::optional<QString> folder = Vault::shared().root();
    if (!folder) {
        m_feed.setError(vaultWouldNotOpen());
        finished();
        return;
    }
    // The worker gets its own share of the vault and copies of the values, so it reads nothing
    // that belongs to this object, which may be gone before the edit ends.
    const std::shared_ptr<Vault> vault = Vault::sharedPointer();
    OffThread::run(
        this, [=, folder = *folder] { return vault->setTodo(folder, path, line, raw, done, archive); },
        [this, done, archive, finished](const Vault::EditError& error) {
            if (error) {
                m_feed.setError(*error);
                finished();
                return;
            }
            // Takes back the "Can't reach the home base" sentence that send() published before
            // this fallback, now that the edit has worked here.
            m_feed.setError(std::nullopt);
            // archive is tested before done, so both together say "Archived"; with neither set,
            // the to-do was put back.
            m_feed.vaultEdited([this, done, archive, finished] {
                if (archive)
                    m_feed.setNotice(
                        QStringLiteral("Archived in the note on this computer. The home base sees it "
                                       "once the vault folder syncs."));
                else if (done)
                    m_feed.setNotice(
                        QStringLiteral("Marked done in the note on this computer. The home base sees "
                                       "it once the vault folder syncs."));
                else
                    m_feed.setNotice(
                        QStringLiteral("Put back in the note on this computer. The home base sees it "
                                       "once the vault folder syncs."));
                finished();
            });
        });
}

void MissionNotes::saveNote(const QString& text, std::function<void(bool)> done)
{
    auto finish = [done](bool saved) {
        if (done)
            done(saved);
    };
    if (m_feed.offline()) {
        noteOnVault(text, finish);
        return;
    }
    const BaseRequest request =
        BaseRequest::post(QStringLiteral("/mission/note"), QJsonObject{{QStringLiteral("text"), text}}, 15s);
    m_feed.requests().send(this, m_feed.base(), request,
                           [this, text, finish](const MissionRequests::Answer& answer) {
                               if (answer.ok()) {
                                   // Runs directly when the feed is live and as load()'s callback
                                   // otherwise, so the notice then waits for the reload.
                                   auto saved = [this, finish] {
                                       m_feed.setNotice(QStringLiteral("Saved to 0 Ingest."));
                                       finish(true);
                                   };
                                   if (!m_feed.live())
                                       m_feed.load(saved);
                                   else
                                       saved();
                                   return;
                               }
                               // noAnswer() is false for a refusal and for a cancelled request, so
                               // neither of them writes the note into the vault.
                               if (answer.noAnswer() && Vault::shared().isChosen()) {
                                   noteOnVault(text, finish);
                                   return;
                               }
                               finish(false);
                           });
}

// done is saveNote's finish, which tests the caller's callback itself, so it can be called here
// without a test.
void MissionNotes::noteOnVault(const QString& text, std::function<void(bool)> done)
{
    const std::optional<QString> folder = Vault::shared().root();
    if (!folder) {
        m_feed.setError(vaultWouldNotOpen());
        done(false);
        return;
    }
    const std::shared_ptr<Vault> vault = Vault::sharedPointer();
    OffThread::run(
        this, [vault, folder = *folder, text] { return vault->newNote(folder, text); },
        [this, done](const Vault::EditError& error) {
            if (error) {
                m_feed.setError(*error);
                done(false);
                return;
            }
            m_feed.setError(std::nullopt);
            m_feed.setNotice(QStringLiteral(
                "Saved to 0 Ingest on this computer. The home base sees it once the vault folder syncs."));
            done(true);
        });
}

// done is called without a test and must not be empty. The online route falls back to
// searchOffline and not to this method, so a search cannot go round in circles: offline with no
// folder it tries the vault, the base and the vault again, then hands over nothing.
void MissionNotes::search(const QString& query,
                          std::function<void(const std::optional<Mission::SearchResult>&)> done)
{
    auto online = [this, query, done] {
        // Every reserved character is encoded, so the base receives the whole query as q.
        BaseRequest request;
        // The encoded query is plain ASCII, so fromLatin1 loses nothing: "a&b c" becomes
        // "a%26b%20c".
        request.path =
            QStringLiteral("/mission/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(query));
        request.timeout = 30s;
        m_feed.requests().send(
            this, m_feed.base(), request, [this, query, done](const MissionRequests::Answer& answer) {
                if (answer.body) {
                    if (std::optional<Mission::SearchResult> result =
                            Mission::SearchResult::decode(*answer.body)) {
                        done(result);
                        return;
                    }
                }
                // A search changes nothing, so it falls back after a refusal or an undecodable
                // body too. The base's error is cleared only when the vault gave a result in its
                // place.
                searchOffline(query, [this, done](const std::optional<Mission::SearchResult>& local) {
                    if (local)
                        m_feed.setError(std::nullopt);
                    done(local);
                });
            });
    };
    if (!m_feed.offline()) {
        online();
        return;
    }
    searchOffline(query, [online, done](const std::optional<Mission::SearchResult>& local) {
        if (local)
            done(local);
        else
            online();
    });
}

// Nothing means that the folder did not open. A search without matches still hands over a result,
// with empty hits, so an offline search that finds nothing does not go on to the base.
void MissionNotes::searchOffline(const QString& query,
                                 std::function<void(const std::optional<Mission::SearchResult>&)> done)
{
    const std::optional<QString> folder = Vault::shared().root();
    if (!folder) {
        done(std::nullopt);
        return;
    }
    const std::shared_ptr<Vault> vault = Vault::sharedPointer();
    OffThread::run(
        this, [vault, folder = *folder, query] { return vault->search(folder, query); },
        [query, done](QList<Mission::SearchHit> hits) {
            Mission::SearchResult result;
            result.query = query;
            result.hits = std::move(hits);
            result.note =
                QStringLiteral("Title matches from this computer. Meaning search needs the home base.");
            done(result);
        });
}
