#include "main/FolderPicker.h"

#include "core/Json.h"
#include "core/QueryValue.h"
#include "main/BaseRequest.h"

#include <QUrl>

QString foldersPath(const std::optional<QString>& dir)
{
    if (!dir)
        return QStringLiteral("/folders");
    return QStringLiteral("/folders?dir=") + QueryValue::encode(*dir);
}

void fetchFolders(const HomeBase& base, const std::optional<QString>& dir, QObject* context,
                  std::function<void(const std::optional<FolderListing>&)> done)
{
    BaseRequest request;
    request.path = foldersPath(dir);
    request.timeout = std::chrono::seconds(10);
    sendToBase(base, request, context, [done = std::move(done)](const BaseAnswer& answer) {
        if (!answer.answered()) {
            done(std::nullopt);
            return;
        }
        // An error reply of the base ends like an unreachable base: only a listing counts.
        const std::optional<QJsonObject> object = Json::parseObject(answer.response.body);
        done(object ? FolderListing::fromJson(*object) : std::nullopt);
    });
}

FolderLoad folderLoader(const HomeBase& base)
{
    return [base](const std::optional<QString>& dir, QObject* context,
                  std::function<void(const std::optional<FolderListing>&)> done) {
        fetchFolders(base, dir, context, std::move(done));
    };
}

FolderLevelModel::FolderLevelModel(const std::optional<QString>& dir, FolderLoad load, bool terminal,
                                   QObject* parent)
    : QObject(parent), m_dir(dir), m_load(std::move(load)), m_terminal(terminal)
{}

void FolderLevelModel::appear()
{
    if (m_listing || m_loading || !m_load)
        return;
    auto* loading = new QObject(this);
    m_loading = loading;
    m_load(m_dir, loading, [this, loading](const std::optional<FolderListing>& listing) {
        loading->deleteLater();
        m_loading.clear();
        m_listing = listing;
        m_failed = !m_listing.has_value();
        Q_EMIT changed();
    });
}

void FolderLevelModel::disappear()
{
    if (!m_loading)
        return;
    // Dropping the context abandons the request; the page is left as a load that gave nothing.
    delete m_loading.data();
    m_failed = !m_listing.has_value();
    Q_EMIT changed();
}

QString FolderLevelModel::title() const
{
    return m_listing ? m_listing->label : QStringLiteral("Folder");
}

bool FolderLevelModel::showsRecent() const
{
    return m_listing && m_listing->recent && !m_listing->recent->isEmpty();
}

QList<Folder> FolderLevelModel::recent() const
{
    return m_listing && m_listing->recent ? *m_listing->recent : QList<Folder>();
}

bool FolderLevelModel::showsFoldersHeader() const
{
    return m_listing && m_listing->recent.has_value();
}

QList<Folder> FolderLevelModel::folders() const
{
    return m_listing ? m_listing->folders : QList<Folder>();
}

bool FolderLevelModel::showsBranchOptions() const
{
    return m_listing && m_listing->repo && !m_terminal;
}

bool FolderLevelModel::branchSwitchEnabled() const
{
    return showsBranchOptions() && m_listing->repo->worktree;
}

QString FolderLevelModel::branchCaption() const
{
    if (!m_listing || !m_listing->repo)
        return {};
    const RepoInfo& repo = *m_listing->repo;
    if (repo.worktree)
        return repo.label + QStringLiteral(" is on ") + repo.branch;
    return repo.why.value_or(QStringLiteral("Not here"));
}

void FolderLevelModel::setOwnBranch(bool on)
{
    if (m_ownBranch == on)
        return;
    m_ownBranch = on;
    Q_EMIT changed();
}

bool FolderLevelModel::showsBranchField() const
{
    return branchSwitchEnabled() && m_ownBranch;
}

void FolderLevelModel::setBranchName(const QString& name)
{
    if (m_branchName == name)
        return;
    m_branchName = name;
    Q_EMIT changed();
}

bool FolderLevelModel::worktreeOn() const
{
    // A shell never starts on a branch of its own.
    return !m_terminal && m_ownBranch && m_listing && m_listing->repo && m_listing->repo->worktree;
}

QString FolderLevelModel::startTitle() const
{
    if (worktreeOn()) {
        // Blanks around the name do not show; line breaks are not blanks.
        QString name = m_branchName;
        const auto isBlank = [](QChar c) {
            return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029);
        };
        while (!name.isEmpty() && isBlank(name.front()))
            name.remove(0, 1);
        while (!name.isEmpty() && isBlank(name.back()))
            name.chop(1);
        if (name.isEmpty())
            return QStringLiteral("Start on a new branch");
        return QStringLiteral("Start on tv/") + name;
    }
    const QString label = m_listing ? m_listing->label : QString();
    if (m_terminal)
        return QStringLiteral("Open terminal here: ") + label;
    return QStringLiteral("Start here: ") + label;
}

void FolderLevelModel::start()
{
    if (!m_listing)
        return;
    const std::optional<QString> branch = worktreeOn() ? std::optional(m_branchName) : std::nullopt;
    Q_EMIT picked(m_listing->dir, branch);
}

FolderPickerModel::FolderPickerModel(FolderLoad load, bool terminal, QObject* parent)
    : QObject(parent), m_load(std::move(load)), m_terminal(terminal)
{
    m_levels.append(makeLevel(std::nullopt));
    root()->appear();
}

QStringList FolderPickerModel::trail() const
{
    QStringList paths;
    for (qsizetype i = 1; i < m_levels.size(); ++i)
        paths.append(m_levels[i]->dir().value_or(QString()));
    return paths;
}

FolderLevelModel* FolderPickerModel::makeLevel(const std::optional<QString>& dir)
{
    auto* level = new FolderLevelModel(dir, m_load, m_terminal, this);
    connect(level, &FolderLevelModel::picked, this,
            [this](const QString& path, const std::optional<QString>& branch) {
                Q_EMIT dismissRequested();
                Q_EMIT picked(path, branch);
            });
    return level;
}

void FolderPickerModel::push(const QString& path)
{
    top()->disappear();
    FolderLevelModel* level = makeLevel(path);
    m_levels.append(level);
    Q_EMIT levelPushed(level);
    level->appear();
}

void FolderPickerModel::pop()
{
    if (m_levels.size() < 2)
        return;
    FolderLevelModel* gone = m_levels.takeLast();
    gone->disappear();
    Q_EMIT levelPopped();
    gone->deleteLater();
    top()->appear();
}

void FolderPickerModel::cancel()
{
    Q_EMIT dismissRequested();
}
