/*
 * Keeps the process's vault in one slot behind a mutex and gives the answers for a device without
 * a vault: not chosen, no folder, an empty feed, no hits, and a sentence to show for an edit. The
 * slot starts empty; sharedPointer() fills it with a plain Vault on demand, setShared() puts
 * another in, and a callback at the application's end empties it.
 */
#include "mission/Vault.h"

#include "platform/AppLifetime.h"

#include <mutex>

namespace {

// Guards the slot that installed() hands out by reference; take it before calling that.
std::mutex& lock()
{
    static std::mutex m;
    return m;
}

// Held for the application object, which lets it go as it ends; the holder itself is never
// destroyed, so a late caller still finds one.
std::shared_ptr<Vault>& installed()
{
    static std::shared_ptr<Vault>* const vault = [] {
        auto* held = new std::shared_ptr<Vault>;
        AppLifetime::atEnd([held] {
            // Declared outside the guard's block so that the vault is released after the unlock: a
            // destructor that called sharedPointer() under the lock would wait for itself.
            std::shared_ptr<Vault> gone;
            {
                const std::lock_guard guard(lock());
                gone.swap(*held);
            }
        });
        return held;
    }();
    return *vault;
}

} // namespace

Vault::~Vault() = default;

std::shared_ptr<Vault> Vault::sharedPointer()
{
    const std::lock_guard guard(lock());
    // Also true after setShared(nullptr), so callers never get a null pointer.
    if (!installed())
        installed() = std::make_shared<Vault>();
    return installed();
}

Vault& Vault::shared()
{
    // The registered vault lives until the process ends or a test replaces it.
    return *sharedPointer();
}

void Vault::setShared(std::shared_ptr<Vault> vault)
{
    const std::lock_guard guard(lock());
    installed() = std::move(vault);
}

bool Vault::isChosen() const
{
    return false;
}

std::optional<QString> Vault::root()
{
    return std::nullopt;
}

std::optional<QString> Vault::lastProblem() const
{
    return std::nullopt;
}

std::optional<QString> Vault::keep(const QString&)
{
    return QStringLiteral("Reading a vault on this computer is not available.");
}

void Vault::forget() {}

void Vault::setCachedRoot(const QString&) {}

std::optional<QString> Vault::makeSampleVault()
{
    return std::nullopt;
}

Mission Vault::mission(const QString&)
{
    return Mission{};
}

QList<Mission::SearchHit> Vault::search(const QString&, const QString&)
{
    return {};
}

Vault::EditError Vault::setTodo(const QString&, const QString&, qint64, const QString&, bool, bool)
{
    return QStringLiteral("Could not read the note on this computer.");
}

Vault::EditError Vault::newNote(const QString&, const QString&)
{
    return QStringLiteral("Could not write the note: no vault on this computer.");
}

std::optional<QString> makeSampleVault()
{
    return Vault::shared().makeSampleVault();
}

VaultEvents& VaultEvents::shared()
{
    // Never deleted, so no destructor runs for it at exit.
    static VaultEvents* events = new VaultEvents;
    return *events;
}
