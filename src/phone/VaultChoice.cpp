#include "phone/VaultChoice.h"

#include "main/MissionSources.h"
#include "phone/SampleVault.h"
#include "phone/VaultPaths.h"
#include "phone/VaultState.h"
#include "platform/KeyValueStore.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString bookmarkKey = QStringLiteral("vaultSpikeBookmark");
const QString sampleKey = QStringLiteral("vaultIsSample");

QString folderName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

bool VaultChoice::isChosen()
{
    return MissionSources::vaultIsChosen();
}

std::optional<QString> VaultChoice::root()
{
    if (std::optional<QString> cached = VaultState::cachedRoot())
        return cached;
    return root(kept());
}

VaultChoice::Kept VaultChoice::kept()
{
    const KeyValueStore& defaults = KeyValueStore::standard();
    return {defaults.boolean(sampleKey).value_or(false), defaults.bytes(bookmarkKey)};
}

std::optional<QString> VaultChoice::root(const Kept& kept)
{
    if (std::optional<QString> cached = VaultState::cachedRoot())
        return cached;

    if (kept.sample) {
        const std::optional<QString> sample = VaultPaths::canonical(SampleVault::folder());
        if (!sample) {
            VaultState::setLastProblem(QStringLiteral("the sample vault is gone"));
            return std::nullopt;
        }
        VaultState::setCachedRoot(sample);
        return sample;
    }

    const std::optional<QByteArray>& bookmark = kept.bookmark;
    if (!bookmark)
        return std::nullopt;
    // A kept folder is its absolute path; it resolves while a folder is there.
    const QString path = QString::fromUtf8(*bookmark);
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        VaultState::setLastProblem(QStringLiteral("bookmark: The kept folder could not be read."));
        return std::nullopt;
    }
    const std::optional<QString> folder = VaultPaths::canonical(path);
    if (!folder) {
        VaultState::setLastProblem(QStringLiteral("bookmark: The folder “") + folderName(path) +
                                   QStringLiteral("” could not be found."));
        return std::nullopt;
    }
    VaultState::setLastProblem(std::nullopt);
    VaultState::setCachedRoot(folder);
    return folder;
}

std::optional<QString> VaultChoice::lastProblem()
{
    return VaultState::lastProblem();
}

std::optional<QString> VaultChoice::keep(const QString& folder)
{
    const std::optional<QString> resolved = VaultPaths::canonical(folder);
    if (!resolved || !QDir::isAbsolutePath(folder))
        return QStringLiteral("Could not keep the folder: The folder “") + folderName(folder) +
               QStringLiteral("” could not be found.");
    KeyValueStore& defaults = KeyValueStore::standard();
    defaults.setValue(bookmarkKey, folder.toUtf8());
    defaults.remove(sampleKey);
    VaultState::setCachedRoot(resolved);
    return std::nullopt;
}

void VaultChoice::forget()
{
    VaultState::setCachedRoot(std::nullopt);
    KeyValueStore& defaults = KeyValueStore::standard();
    defaults.remove(bookmarkKey);
    defaults.remove(sampleKey);
}

void VaultChoice::setCachedRoot(const QString& folder)
{
    VaultState::setCachedRoot(VaultPaths::canonical(folder).value_or(folder));
}
