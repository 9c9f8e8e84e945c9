#include "phone/PhoneVault.h"

#include "phone/SampleVault.h"
#include "phone/VaultChoice.h"
#include "phone/VaultClock.h"
#include "phone/VaultEdits.h"
#include "phone/VaultFeed.h"
#include "phone/VaultLayout.h"
#include "phone/VaultPaths.h"
#include "phone/VaultSearch.h"
#include "phone/VaultState.h"

#include <memory>

void PhoneVault::install()
{
    Vault::setShared(std::make_shared<PhoneVault>());
}

bool PhoneVault::isChosen() const
{
    return VaultChoice::isChosen();
}

std::optional<QString> PhoneVault::root()
{
    return VaultChoice::root();
}

std::optional<QString> PhoneVault::lastProblem() const
{
    return VaultChoice::lastProblem();
}

std::optional<QString> PhoneVault::keep(const QString& folder)
{
    return VaultChoice::keep(folder);
}

void PhoneVault::forget()
{
    VaultChoice::forget();
}

void PhoneVault::setCachedRoot(const QString& folder)
{
    VaultChoice::setCachedRoot(folder);
}

std::optional<QString> PhoneVault::makeSampleVault()
{
    return SampleVault::make().folder;
}

Mission PhoneVault::mission(const QString& folder)
{
    const std::optional<QString> vault = VaultPaths::canonical(folder);
    if (!vault) {
        // An empty feed for a vault that went away, dated like any other.
        Mission empty;
        empty.at = double(VaultClock::now().toMSecsSinceEpoch());
        return empty;
    }
    return VaultFeed::mission(*vault);
}

QList<Mission::SearchHit> PhoneVault::search(const QString& folder, const QString& query)
{
    const std::optional<QString> vault = VaultPaths::canonical(folder);
    if (!vault)
        return {};
    VaultState::startBudget(VaultState::searchBudget);
    return VaultSearch::search(*vault, VaultLayout::load(*vault), query);
}

Vault::EditError PhoneVault::setTodo(const QString& folder, const QString& path, qint64 line,
                                     const QString& raw, bool done, bool cancel)
{
    const std::optional<QString> vault = VaultPaths::canonical(folder);
    if (!vault)
        return QStringLiteral("Could not read the note on this computer.");
    return VaultEdits::setTodo(path, line, raw, done, cancel, VaultLayout::load(*vault), *vault).error;
}

Vault::EditError PhoneVault::newNote(const QString& folder, const QString& text)
{
    const std::optional<QString> vault = VaultPaths::canonical(folder);
    if (!vault)
        return QStringLiteral("Could not write the note: the vault folder is not there.");
    return VaultEdits::newNote(text, VaultLayout::load(*vault), *vault);
}
