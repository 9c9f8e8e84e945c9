#pragma once

#include "core/FolderListing.h"
#include "core/HomeBase.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// Reads one folder of a home base: dir none asks for the base's starting folder; the answer is
// none when the folder could not be read. done runs on the main thread while context lives.
using FolderLoad = std::function<void(const std::optional<QString>& dir, QObject* context,
                                      std::function<void(const std::optional<FolderListing>&)> done)>;

// The request path of one folder: "/folders", with "?dir=" and the folder when one is given. The
// folder is encoded as a query value, "&", "+", "=" and "#" included, so no path can add or cut a
// parameter; "/" and "?" stay as they are.
QString foldersPath(const std::optional<QString>& dir);

// GET /folders on the base over its current route (10 s, bearer token): the listing the body
// holds, whatever the status; none when the base has no address, nothing answered or the body is
// no listing. done runs while context lives; for a base without an address, before this returns.
void fetchFolders(const HomeBase& base, const std::optional<QString>& dir, QObject* context,
                  std::function<void(const std::optional<FolderListing>&)> done);
// fetchFolders bound to one base.
FolderLoad folderLoader(const HomeBase& base);

// One page of the folder picker: one folder, loaded once while it stays on the stack, with the
// switch and name of a chat on its own branch.
class FolderLevelModel : public QObject
{
    Q_OBJECT
public:
    FolderLevelModel(const std::optional<QString>& dir, FolderLoad load, bool terminal,
                     QObject* parent = nullptr);

    std::optional<QString> dir() const { return m_dir; }
    bool isTerminal() const { return m_terminal; }
    const std::optional<FolderListing>& listing() const { return m_listing; }
    // The last load gave nothing.
    bool failed() const { return m_failed; }
    // The spinner: no listing yet and no failure.
    bool isLoading() const { return !m_listing && !m_failed; }

    // The page came on top of the stack: loads when it has no listing yet.
    void appear();
    // The page went out of sight: a load in flight is dropped and the page stays without listing.
    void disappear();

    // "Folder" until the listing is there, then the folder's label.
    QString title() const;
    bool showsRecent() const;
    QList<Folder> recent() const;
    // The Folders header shows when the listing carries a recent list, even an empty one.
    bool showsFoldersHeader() const;
    QList<Folder> folders() const;
    bool showsNoFolders() const { return m_listing && m_listing->folders.isEmpty(); }
    static QString noFoldersText() { return QStringLiteral("No folders inside"); }
    static QString failedText() { return QStringLiteral("Can't reach the home base."); }

    // The bottom bar with the start button, once the listing is there.
    bool showsBottomBar() const { return m_listing.has_value(); }
    // The own-branch switch: for a chat in a repository.
    bool showsBranchOptions() const;
    bool branchSwitchEnabled() const;
    static QString branchSwitchTitle() { return QStringLiteral("Own branch (worktree)"); }
    // "<repo> is on <branch>", or why no worktree can be made here.
    QString branchCaption() const;
    bool ownBranch() const { return m_ownBranch; }
    void setOwnBranch(bool on);
    // The branch-name field shows while a worktree is possible and the switch is on.
    bool showsBranchField() const;
    static QString branchPlaceholder() { return QStringLiteral("branch name (blank = dated)"); }
    QString branchName() const { return m_branchName; }
    void setBranchName(const QString& name);

    QString startTitle() const;
    // The start button: hands the folder, and the branch name as typed when the chat gets its own
    // branch, to picked().
    void start();

Q_SIGNALS:
    // Anything shown changed.
    void changed();
    void picked(const QString& path, const std::optional<QString>& branch);

private:
    bool worktreeOn() const;

    std::optional<QString> m_dir;
    FolderLoad m_load;
    bool m_terminal = false;
    std::optional<FolderListing> m_listing;
    bool m_failed = false;
    bool m_ownBranch = false;
    QString m_branchName;
    // The context of the load in flight; deleting it drops the answer.
    QPointer<QObject> m_loading;
};

// The folder picker: a stack of pages from the base's starting folder down to the folder shown.
// A pick asks the sheet to close first and then hands the folder on.
class FolderPickerModel : public QObject
{
    Q_OBJECT
public:
    // The root page appears at once.
    FolderPickerModel(FolderLoad load, bool terminal, QObject* parent = nullptr);

    bool isTerminal() const { return m_terminal; }
    FolderLevelModel* root() const { return m_levels.first(); }
    FolderLevelModel* top() const { return m_levels.last(); }
    const QList<FolderLevelModel*>& levels() const { return m_levels; }
    // The folders pushed above the root page, in order.
    QStringList trail() const;

    // Opens a folder as a fresh page on top.
    void push(const QString& path);
    // Back one page; the root stays.
    void pop();
    void cancel();
    static QString cancelTitle() { return QStringLiteral("Cancel"); }

Q_SIGNALS:
    void levelPushed(FolderLevelModel* level);
    // The top page was removed (it is deleted later).
    void levelPopped();
    void dismissRequested();
    void picked(const QString& path, const std::optional<QString>& branch);

private:
    FolderLevelModel* makeLevel(const std::optional<QString>& dir);

    FolderLoad m_load;
    bool m_terminal = false;
    QList<FolderLevelModel*> m_levels;
};
