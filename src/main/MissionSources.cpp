/*
 * Chooses bases from a snapshot: current() copies the stored choices, the bases and their answers,
 * and the queries work on that copy, so a later change of settings needs a new snapshot. The
 * e-mail and texts choices are resolved with missionBase() as one input, and missing() draws on
 * all three.
 */
#include "main/MissionSources.h"

#include "core/CloudPrefs.h"
#include "core/HomeBaseStore.h"
#include "core/LocalBase.h"
#include "platform/KeyValueStore.h"

namespace {

QString storedText(const QString& key)
{
    return KeyValueStore::standard().string(key).value_or(QString());
}

} // namespace

MissionSources MissionSources::current(const QList<HomeBase>& bases, const QHash<QString, BaseInfo>& about)
{
    MissionSources s;
    s.missionSource = storedText(QStringLiteral("missionSource"));
    s.emailSource = storedText(QStringLiteral("emailSource"));
    s.textsSource = storedText(QStringLiteral("textsSource"));
    s.bases = bases;
    s.about = about;
    s.vaultChosen = vaultIsChosen();
    return s;
}

// Tries the stored choice first, then the first base in list order that qualifies, then the
// phone-alone mode, and otherwise gives nothing.
std::optional<HomeBase> MissionSources::missionBase() const
{
    if (missionSource == LocalBase::phoneId())
        return phonePseudoBase();
    if (missionSource.startsWith(QLatin1StringView("base:"))) {
        // Skips the five characters of "base:", so "base:abc" gives "abc".
        const QString id = missionSource.mid(5);
        for (const HomeBase& b : bases) {
            if (b.id != id)
                continue;
            // A chosen base keeps Mission Control until it says it has none.
            const auto info = about.constFind(id);
            if (info == about.constEnd() || info->features.mission)
                return b;
            // Leaves only the search loop, so a chosen base without Mission Control falls through
            // to the automatic choice, as does an id no longer in the list.
            break;
        }
    }
    for (const HomeBase& b : bases) {
        const auto info = about.constFind(b.id);
        // A base that has described itself is judged by its mission flag; one that has not counts
        // only if its id is macId().
        if (info != about.constEnd() ? info->features.mission : b.id == LocalBase::macId())
            return b;
    }
    if (bases.isEmpty() || vaultChosen)
        return phonePseudoBase();
    return std::nullopt;
}

std::optional<HomeBase> MissionSources::emailBase() const
{
    return HomeBaseStore::resolveSourceBase(emailSource, bases, missionBase(), about,
                                            &BaseInfo::Features::email);
}

std::optional<HomeBase> MissionSources::textsBase() const
{
    return HomeBaseStore::resolveSourceBase(textsSource, bases, missionBase(), about,
                                            &BaseInfo::Features::texts);
}

// An empty string means nothing is missing and differs from nullopt. On the phone base, with a
// base serving e-mail but none serving texts, the fixed list loses both names and regains one:
// "scripts,scans,ingest,texts".
std::optional<QString> MissionSources::missing() const
{
    const std::optional<HomeBase> m = missionBase();
    if (!m)
        return std::nullopt;
    QStringList names;
    if (m->id == LocalBase::phoneId()) {
        names = QStringLiteral("scripts,email,texts,scans,ingest").split(u',');
    } else {
        const auto info = about.constFind(m->id);
        if (info == about.constEnd())
            return std::nullopt;
        names = info->features.missing();
    }
    // E-mail and texts are missing exactly when no base serves them, whatever this base reports.
    names.removeAll(QStringLiteral("email"));
    names.removeAll(QStringLiteral("texts"));
    if (!emailBase())
        names.append(QStringLiteral("email"));
    if (!textsBase())
        names.append(QStringLiteral("texts"));
    return names.join(u',');
}

void MissionSources::updateMissionMissing() const
{
    if (const std::optional<QString> value = missing())
        CloudPrefs::set(*value, QStringLiteral("missionMissing"));
}

HomeBase MissionSources::phonePseudoBase()
{
    HomeBase b;
    b.id = LocalBase::phoneId();
    b.name = QStringLiteral("This computer");
    b.port = QStringLiteral("8788");
    return b;
}

bool MissionSources::vaultIsChosen()
{
    const KeyValueStore& defaults = KeyValueStore::standard();
    // Whatever form the kept folder takes on this desktop, its presence is what counts.
    if (defaults.contains(QStringLiteral("vaultSpikeBookmark")))
        return true;
    return defaults.boolean(QStringLiteral("vaultIsSample")).value_or(false);
}
