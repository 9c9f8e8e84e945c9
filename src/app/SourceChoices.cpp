#include "app/SourceChoices.h"

#include "core/HomeBaseStore.h"
#include "core/LocalBase.h"
#include "platform/BuildSettings.h"
#include "platform/KeyValueStore.h"

namespace {

const QString kBasePrefix = QStringLiteral("base:");

} // namespace

SourceChoices::SourceChoices(const QList<HomeBase>& bases, const QHash<QString, BaseInfo>& about)
    : m_bases(bases), m_about(about)
{}

QString SourceChoices::stored(const QString& key)
{
    return KeyValueStore::standard().string(key).value_or(QString());
}

QString SourceChoices::footer()
{
    return QStringLiteral(
        "Where the Today screen gets each part, on this computer. Each one is set on its own.");
}

QString SourceChoices::emailNote()
{
    return QStringLiteral(
               "That machine reads the inboxes over IMAP with app passwords in its keyring, and its "
               "buttons archive, delete and reply. No Google or Cloudflare connector is involved; "
               "replies as ") +
           QLatin1StringView(BuildSettings::kMailReplyAddress) +
           QStringLiteral(" go out through Cloudflare Email Sending.");
}

QString SourceChoices::shownName(const HomeBase& base)
{
    return base.name.isEmpty() ? QStringLiteral("Home base") : base.name;
}

QString SourceChoices::missionSourceValue() const
{
    const QString value = stored(missionKey());
    return value.isEmpty() ? automaticMissionSource() : value;
}

QString SourceChoices::automaticMissionSource() const
{
    for (const HomeBase& base : m_bases) {
        const auto it = m_about.constFind(base.id);
        const bool qualifies =
            it != m_about.constEnd() ? it->features.mission : base.id == LocalBase::macId();
        if (qualifies)
            return kBasePrefix + base.id;
    }
    return QStringLiteral("phone");
}

std::optional<HomeBase> SourceChoices::missionSourceBase() const
{
    const QString value = missionSourceValue();
    if (!value.startsWith(kBasePrefix))
        return std::nullopt;
    const QString id = value.mid(kBasePrefix.size());
    for (const HomeBase& base : m_bases) {
        if (base.id == id)
            return base;
    }
    return std::nullopt;
}

std::optional<HomeBase> SourceChoices::emailBase() const
{
    return HomeBaseStore::resolveSourceBase(stored(emailKey()), m_bases, missionSourceBase(), m_about,
                                            &BaseInfo::Features::email);
}

std::optional<HomeBase> SourceChoices::textsBase() const
{
    return HomeBaseStore::resolveSourceBase(stored(textsKey()), m_bases, missionSourceBase(), m_about,
                                            &BaseInfo::Features::texts);
}

bool SourceChoices::offers(const HomeBase& base, BaseInfo::Feature feature) const
{
    const auto it = m_about.constFind(base.id);
    if (it == m_about.constEnd())
        return base.id == LocalBase::macId();
    return it->features.mission && (it->features.*feature).value_or(true);
}

QList<SourceOption> SourceChoices::missionOptions() const
{
    QList<SourceOption> options;
    for (const HomeBase& base : m_bases) {
        const auto it = m_about.constFind(base.id);
        const bool qualifies =
            it != m_about.constEnd() ? it->features.mission : base.id == LocalBase::macId();
        if (!qualifies)
            continue;
        const QString detail = it != m_about.constEnd() && it->vault
                                   ? QStringLiteral("Vault folder ") + *it->vault
                                   : QStringLiteral("The vault on that machine");
        options.append({kBasePrefix + base.id, shownName(base), detail});
    }
    return options;
}

QList<SourceOption> SourceChoices::emailOptions() const
{
    QList<SourceOption> options;
    for (const HomeBase& base : m_bases) {
        if (!offers(base, &BaseInfo::Features::email))
            continue;
        const auto it = m_about.constFind(base.id);
        QString accounts = QStringLiteral("Its inboxes, over IMAP");
        if (it != m_about.constEnd() && it->mailAccounts) {
            accounts = it->mailAccounts->isEmpty() ? QStringLiteral("No inboxes set up there")
                                                   : it->mailAccounts->join(QStringLiteral(", "));
        }
        options.append({kBasePrefix + base.id, shownName(base),
                        accounts + QStringLiteral(". Passwords stay in that machine's keyring.")});
    }
    options.append({QStringLiteral("off"), QStringLiteral("Off"), QStringLiteral("Hide Email")});
    return options;
}

QList<SourceOption> SourceChoices::textsOptions() const
{
    QList<SourceOption> options;
    for (const HomeBase& base : m_bases) {
        if (!offers(base, &BaseInfo::Features::texts))
            continue;
        options.append(
            {kBasePrefix + base.id, shownName(base),
             QStringLiteral(
                 "The Messages app on that home base's computer (your phone's texts, through iCloud)")});
    }
    options.append({QStringLiteral("off"), QStringLiteral("Off"), QStringLiteral("Hide Texts")});
    return options;
}

QList<SourceOption> SourceChoices::calendarOptions()
{
    return {
        {QString(), QStringLiteral("This computer"),
         QStringLiteral("Every calendar in the calendar folder on this computer (~/.calendars unless the "
                        "setting deviceCalendarFolder names another). Add or remove calendars with the "
                        "tool that syncs that folder.")},
        {QStringLiteral("vault"), QStringLiteral("The vault's Calendar.md"),
         QStringLiteral(
             "The hourly copy the home base writes into the vault. Empty when the vault is only on this "
             "computer.")},
    };
}

QList<SourceChoices::Row> SourceChoices::rows() const
{
    const std::optional<HomeBase> vault = missionSourceBase();
    const std::optional<HomeBase> email = emailBase();
    const std::optional<HomeBase> texts = textsBase();

    Row vaultRow;
    vaultRow.title = QStringLiteral("Vault");
    vaultRow.symbol = QStringLiteral("folder");
    vaultRow.value =
        vault ? shownName(*vault)
              : (missionSourceValue() == u"phone" ? QStringLiteral("This computer") : QStringLiteral("None"));
    vaultRow.options = missionOptions();
    vaultRow.key = missionKey();
    vaultRow.automatic = automaticMissionSource();
    vaultRow.note = QStringLiteral("Notes, Next actions, Due, Projects, Areas and Ingest. Email, Texts and "
                                   "Calendar do not change with it.");

    Row emailRow;
    emailRow.title = QStringLiteral("Email");
    emailRow.symbol = QStringLiteral("envelope");
    emailRow.value = email ? shownName(*email) : QStringLiteral("Off");
    emailRow.options = emailOptions();
    emailRow.key = emailKey();
    emailRow.automatic = email ? kBasePrefix + email->id : QStringLiteral("off");
    emailRow.note = emailNote();

    Row textsRow;
    textsRow.title = QStringLiteral("Texts");
    textsRow.symbol = QStringLiteral("message");
    textsRow.value = texts ? shownName(*texts) : QStringLiteral("Off");
    textsRow.options = textsOptions();
    textsRow.key = textsKey();
    textsRow.automatic = texts ? kBasePrefix + texts->id : QStringLiteral("off");
    textsRow.note =
        QStringLiteral("Texts come from the Messages app on a home base's computer signed in to your Apple "
                       "Account. This computer can't read texts.");

    Row calendarRow;
    calendarRow.title = QStringLiteral("Calendar");
    calendarRow.symbol = QStringLiteral("calendar");
    calendarRow.value =
        stored(calendarKey()) == u"vault" ? QStringLiteral("Vault") : QStringLiteral("This computer");
    calendarRow.options = calendarOptions();
    calendarRow.key = calendarKey();
    calendarRow.automatic = QString();
    calendarRow.note = QStringLiteral(
        "Add to Calendar still checks this computer's calendars for clashes, then the home base "
        "adds the event.");

    return {vaultRow, emailRow, textsRow, calendarRow};
}

SourcePickerModel::SourcePickerModel(const SourceChoices::Row& row, QObject* parent)
    : QObject(parent), m_row(row)
{}

QString SourcePickerModel::selection() const
{
    return SourceChoices::stored(m_row.key);
}

QString SourcePickerModel::effectiveSelection() const
{
    const QString value = selection();
    return value.isEmpty() ? m_row.automatic : value;
}

void SourcePickerModel::choose(const QString& id)
{
    KeyValueStore::standard().setValue(m_row.key, id);
    Q_EMIT selectionChanged();
}
