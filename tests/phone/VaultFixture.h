/*
 * Gives the vault tests their common ground and makes failed comparisons of QString and
 * VaultLayout readable. The constructor clears the shared vault state, sets the clock and sends
 * waits to it; the destructor undoes this, because that state outlives a single test. The file
 * helpers take paths relative to the vault.
 */
#pragma once

#include "phone/VaultClock.h"
#include "phone/VaultLayout.h"
#include "phone/VaultPaths.h"
#include "phone/VaultState.h"
#include "support/FakeCloudFiles.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

// GoogleTest finds this through the argument's namespace, so it has to stand in the global one,
// where QString is.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const VaultLayout& l, std::ostream* os)
{
    const QStringList folders{l.projects, l.areas, l.ingest, l.journal, l.resources, l.zettelkasten};
    *os << folders.join(QStringLiteral(" | ")).toStdString() << " discreet "
        << l.discreet.join(QStringLiteral(",")).toStdString();
}

// A real vault in a temporary folder, a manual clock standing at 2026-03-10 noon (local time)
// whose waits move the clock instead of sleeping, and a cloud drive that brings evicted notes
// down when told to.
class VaultFixture : public ::testing::Test
{
protected:
    VaultFixture()
    {
        VaultState::reset();
        scheduler->setNow(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        VaultClock::setWait([this](std::chrono::milliseconds d) {
            waited += d;
            scheduler->advance(d);
        });
        // Code under test answers with canonical paths, so the expected root must be canonical
        // too.
        vault = VaultPaths::canonical(dir.path()).value_or(dir.path());
    }
    ~VaultFixture() override
    {
        // The wait callback holds this fixture's address, so it must go before the fixture does.
        VaultClock::setWait({});
        VaultState::reset();
    }

    // Writes a note (folders made as needed) and gives its absolute path.
    QString write(const QString& rel, const QByteArray& content)
    {
        const QString path = vault + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.write(content);
        return path;
    }
    QString write(const QString& rel, const QString& content) { return write(rel, content.toUtf8()); }

    // An absent or unreadable file gives nullopt, which stays distinct from an empty one.
    std::optional<QByteArray> bytes(const QString& rel) const
    {
        QFile file(vault + QLatin1Char('/') + rel);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    void link(const QString& rel, const QString& target)
    {
        const QString path = vault + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::link(target, path)) << qPrintable(path);
    }

    void budget(std::chrono::milliseconds ms) { VaultState::startBudget(ms); }

    // Members are built in this order before the constructor's body runs, so the temporary home
    // and the manual clock are in place when it uses them.
    TempHome home;
    ScopedManualScheduler scheduler;
    FakeCloudFiles cloud;
    QTemporaryDir dir;
    QString vault;
    std::chrono::milliseconds waited{0};
};
