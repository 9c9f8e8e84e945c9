#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

// Points HOME and the XDG folders into a fresh temporary folder for the life of a test, and
// makes every process-wide store start afresh from there, so no test ever touches the user's own
// files or settings. Restores the environment and drops the stores it made on destruction.
//
//     TempHome home;                      // first thing in a test or fixture
//     KeyValueStore::standard().setValue(...)   // lands in home.configHome()/Dunmere/defaults.json
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString configHome() const { return path() + QStringLiteral("/config"); }
    QString dataHome() const { return path() + QStringLiteral("/data"); }
    QString cacheHome() const { return path() + QStringLiteral("/cache"); }
    QString stateHome() const { return path() + QStringLiteral("/state"); }
    QString runtimeDir() const { return path() + QStringLiteral("/run"); }

    // Drops the process-wide stores so the next use makes fresh file-backed ones here.
    static void resetSharedStores();

private:
    QTemporaryDir m_dir;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
