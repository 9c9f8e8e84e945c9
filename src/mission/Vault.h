#pragma once

#include "mission/Mission.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The vault of Markdown notes on this device, as Mission Control uses it when no home base answers:
// the offline feed, title search, to-do edits and quick notes. The phone folder implements it and
// registers its implementation at start (setShared); until then, or in a build without it, the
// vault is never chosen and never opens.
//
// The choice and the folder (isChosen, root, lastProblem, keep, forget, setCachedRoot) belong to the
// main thread. The reading and writing calls block on the disk: callers run them off the main
// thread with a copy of sharedPointer(), so an implementation must allow them on any thread, also
// several at once.
class Vault
{
public:
    virtual ~Vault();

    // The registered vault, or one that is never chosen.
    static Vault& shared();
    // The same, to keep across a background call.
    static std::shared_ptr<Vault> sharedPointer();
    // Installs the process's vault; nullptr goes back to none.
    static void setShared(std::shared_ptr<Vault> vault);

    // A vault folder is kept for this device, or the sample vault is in use. Reads no file.
    virtual bool isChosen() const;
    // The vault folder (absolute path), or nothing after recording why in lastProblem(); nothing
    // without touching lastProblem() when no vault is chosen.
    virtual std::optional<QString> root();
    // Why root() last failed ("the sample vault is gone", "access refused for <name>", …); nothing
    // after a success or before any failure.
    virtual std::optional<QString> lastProblem() const;
    // Keeps a folder the user picked as the vault: nothing on success, else the sentence to show.
    virtual std::optional<QString> keep(const QString& folder);
    // Drops the chosen vault and its cached folder.
    virtual void forget();
    // The folder root() hands out from now on without resolving the choice again.
    virtual void setCachedRoot(const QString& folder);
    // Writes (again) the sample vault and returns its folder, or nothing when that failed.
    virtual std::optional<QString> makeSampleVault();

    // Blocking, any thread. The feed built from the vault alone (version 0, `at` now, every count
    // 0; today's due and next to-dos; every other list empty). Never fails: unreadable notes are
    // skipped.
    virtual Mission mission(const QString& folder);
    // Blocking, any thread. At most five title matches for query, with a scan budget of 6 s and
    // the vault's own layout (its layout file, else a guess).
    virtual QList<Mission::SearchHit> search(const QString& folder, const QString& query);

    // The outcome of an edit: nothing on success, else the sentence to show ("That todo line moved.
    // Reopen the card.", "The note is empty.", "Could not write the note: …").
    using EditError = std::optional<QString>;
    // Blocking, any thread. Rewrites one checkbox line of a note under the vault's own layout:
    // cancel archives it (wins over done), done marks it done, neither puts it back.
    virtual EditError setTodo(const QString& folder, const QString& path, qint64 line, const QString& raw,
                              bool done, bool cancel);
    // Blocking, any thread. Writes text as a new note into the layout's capture folder.
    virtual EditError newNote(const QString& folder, const QString& text);
};

// Vault::shared().makeSampleVault(), under the name the vault picker knows it by.
std::optional<QString> makeSampleVault();

// The phone agent's word that one of its tools changed the vault ("PhoneToolsVaultChanged"). One
// for the process; main thread.
class VaultEvents : public QObject
{
    Q_OBJECT
public:
    static VaultEvents& shared();

    void post() { Q_EMIT phoneToolsVaultChanged(); }

Q_SIGNALS:
    void phoneToolsVaultChanged();

private:
    VaultEvents() = default;
};
