// To-dos and quick notes: on the main home base, or in the vault on this device when no home base
// answered at all.
#include "mission/MissionStore.h"

#include "main/BaseRequest.h"
#include "mission/Vault.h"
#include "platform/OffThread.h"

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// For edits that need the vault and find no folder to open; the vault's last problem gives the
// reason, or "unknown" if it has none.
QString vaultWouldNotOpen()
{
    return QStringLiteral("Can't reach the home base, and the vault on this computer would not open: ") +
           Vault::shared().lastProblem().value_or(QStringLiteral("unknown")) + QLatin1Char('.');
}

} // namespace

// Tries the main base first and turns to the vault only when offline already or when no answer
// came. The row stays pending through the whole chain, including the reload that follows a change.
void MissionStore::setTodo(const QString& path, qint64 line, const QString& raw, bool done, bool archive,
                           std::function<void()> finished)
{
    const QString key = path + QLatin1Char('#') + QString::number(line);
    setPending(key, true);
    // The single way out. Each branch below has to end here, or the row would stay pending.
    auto end = [this, key, finished] {
        setPending(key, false);
        if (finished)
            finished();
    };
    if (m_offline) {
        todoOnVault(path, line, raw, done, archive, end);
        return;
    }
    QJsonObject body{{QStringLiteral("path"), path},
                     {QStringLiteral("line"), line},
                     {QStringLiteral("raw"), raw},
                     {QStringLiteral("done"), done}};
    // The member is sent only when true; its absence stands for a plain change of the done state.
    if (archive)
        body.insert(QStringLiteral("archive"), true);
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/todo");
    request.body = body;
    request.timeout = 15s;
    perform(m_base, request, [=, this](const std::optional<QByteArray>& reply) {
        if (reply) {
            // A live feed brings the change over its socket.
            if (!live())
                load(end);
            else
                end();
            return;
        }
        // Only when no answer came back at all: a refusal from the Mac is shown, not overridden.
        if (noAnswer() && Vault::shared().isChosen()) {
            // The end function goes along unrun, so the row remains pending while the vault is
            // edited.
            todoOnVault(path, line, raw, done, archive, end);
            return;
        }
        end();
    });
}

// Edits the note on a worker, then rebuilds the feed from the vault so that the screen shows the
// change. Calls finished unchecked, so it must not be empty; setTodo's end fits.
void MissionStore::todoOnVault(const QString& path, qint64 line, const QString& raw, bool done, bool archive,
                               std::function<void()> finished)
{
    const std::optional<QString> folder = Vault::shared().root();
    if (!folder) {
        setError(vaultWouldNotOpen());
        finished();
        return;
    }
    // The worker holds this shared pointer and copies of the arguments, so the vault object lives
    // until the edit is over.
    const std::shared_ptr<Vault> vault = Vault::sharedPointer();
    OffThread::run(
        this, [=, folder = *folder] { return vault->setTodo(folder, path, line, raw, done, archive); },
        [this, done, archive, finished](const Vault::EditError& error) {
            // A failed edit stops here: the feed on show and the offline flag stay as they were.
            if (error) {
                setError(*error);
                finished();
                return;
            }
            setError(std::nullopt);
            // Has to come before loadFromVault, which returns without reading while a Mac's feed
            // is on show and the store is not offline.
            setOffline(true);
            loadFromVault([this, done, archive, finished] {
                // Set after the load because loadFromVault shows a notice of its own, which would
                // otherwise replace this one. Archive is tested first, so it wins when done is
                // true as well.
                if (archive)
                    setNotice(QStringLiteral("Archived in the note on this computer. The home base sees it "
                                             "once the vault folder syncs."));
                else if (done)
                    setNotice(QStringLiteral("Marked done in the note on this computer. The home base sees "
                                             "it once the vault folder syncs."));
                else
                    setNotice(QStringLiteral("Put back in the note on this computer. The home base sees it "
                                             "once the vault folder syncs."));
                finished();
            });
        });
}

// Follows the same route as setTodo, but done also learns whether the note was saved, on the base
// or in the vault.
void MissionStore::saveNote(const QString& text, std::function<void(bool)> done)
{
    auto finish = [done](bool saved) {
        if (done)
            done(saved);
    };
    if (m_offline) {
        noteOnVault(text, finish);
        return;
    }
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/note");
    request.body = QJsonObject{{QStringLiteral("text"), text}};
    request.timeout = 15s;
    perform(m_base, request, [this, text, finish](const std::optional<QByteArray>& reply) {
        if (reply) {
            // The base has the note by now, so true is reported however the reload turns out; only
            // the notice and done wait for it.
            auto saved = [this, finish] {
                setNotice(QStringLiteral("Saved to 0 Ingest."));
                finish(true);
            };
            if (!live())
                load(saved);
            else
                saved();
            return;
        }
        if (noAnswer() && Vault::shared().isChosen()) {
            noteOnVault(text, finish);
            return;
        }
        // Reached when the base refused, or when nothing answered and no vault is chosen. The text
        // is not kept here, so the caller must hold on to it until it gets true.
        finish(false);
    });
}

void MissionStore::noteOnVault(const QString& text, std::function<void(bool)> done)
{
    const std::optional<QString> folder = Vault::shared().root();
    if (!folder) {
        setError(vaultWouldNotOpen());
        done(false);
        return;
    }
    const std::shared_ptr<Vault> vault = Vault::sharedPointer();
    OffThread::run(
        this, [vault, folder = *folder, text] { return vault->newNote(folder, text); },
        [this, done](const Vault::EditError& error) {
            // The error text comes from the vault itself and is shown as it is.
            if (error) {
                setError(*error);
                done(false);
                return;
            }
            setError(std::nullopt);
            setNotice(QStringLiteral(
                "Saved to 0 Ingest on this computer. The home base sees it once the vault folder syncs."));
            done(true);
        });
}
