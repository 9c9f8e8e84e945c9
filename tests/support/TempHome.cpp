/*
 * Moves the process's home and XDG variables into a temporary folder and back again, resetting the
 * shared stores at both switches. The constructor saves the old values, makes the folders, sets
 * the variables and only then resets the stores; the destructor resets them first and restores the
 * variables after. The folder itself outlasts the destructor's body, since m_dir is destroyed
 * after it.
 */
#include "support/TempHome.h"

#include "core/ChatHistory.h"
#include "core/SessionCache.h"
#include "platform/AppPaths.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/HostInfo.h"
#include "platform/KeyValueStore.h"

#include <QDir>
#include <QFile>

namespace {
const char* const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};
}

TempHome::TempHome()
{
    Q_ASSERT(m_dir.isValid());
    for (const char* name : kVariables) {
        // Keeps unset apart from set but empty, so the destructor can restore either one exactly.
        m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name)
                                              ? std::optional<QByteArray>(qgetenv(name))
                                              : std::nullopt});
    }
    const QString folders[] = {configHome(), dataHome(), cacheHome(), stateHome(), runtimeDir()};
    for (const QString& folder : folders)
        QDir().mkpath(folder);
    // The XDG rules ask for a runtime folder that only its owner can enter, mode 0700.
    QFile::setPermissions(runtimeDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    qputenv("HOME", QFile::encodeName(path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    resetSharedStores();
}

TempHome::~TempHome()
{
    // Stores made under this home go before the home does.
    resetSharedStores();
    for (const auto& [name, value] : std::as_const(m_saved)) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

void TempHome::resetSharedStores()
{
    // What a test left on its way to the disk lands in its own home, never in the next one's.
    SessionCache::flush();
    // Both flushes come before the stores below are dropped.
    ChatHistory::flush();
    KeyValueStore::setStandard(nullptr);
    KeyValueStore::setGroup(nullptr);
    CloudKeyValueStore::setShared(nullptr);
    AppPaths::setExecutableDirForTesting(QString());
    HostInfo::setMachineInfoPathForTesting(QString());
}
