#include "mission/mail/MailRules.h"

#include "core/LinkPolicy.h"
#include "mission/MissionJob.h"
#include "mission/mail/MailSettings.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <array>

namespace {

const QString kCalendarAdd = QStringLiteral("brain-calendar-add");
// Gmail's web client, up to its host.
const QString kGmailWeb = QStringLiteral("https://mail.google.com");

// The closings a reply may end on, each only as a whole line with its comma.
bool isClosing(const QString& line)
{
    static const std::array<QString, 7> closings{QStringLiteral("regards,"),      QStringLiteral("thanks,"),
                                                 QStringLiteral("thank you,"),    QStringLiteral("best,"),
                                                 QStringLiteral("best regards,"), QStringLiteral("cheers,"),
                                                 QStringLiteral("sincerely,")};
    const QString key = line.toLower();
    return std::find(closings.begin(), closings.end(), key) != closings.end();
}

bool isMailBlank(QChar c, bool lineBreaks)
{
    return c == u' ' || c == u'\t' || (lineBreaks && (c == u'\n' || c == u'\r'));
}

// Trims spaces and tabs (and line breaks when asked) from both ends; other white space stays.
QString trimmed(const QString& text, bool lineBreaks)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isMailBlank(text.at(from), lineBreaks))
        ++from;
    while (to > from && isMailBlank(text.at(to - 1), lineBreaks))
        --to;
    return text.mid(from, to - from);
}

// Words are runs between spaces; only the space separates them.
qsizetype wordCount(const QString& line)
{
    return line.split(u' ', Qt::SkipEmptyParts).size();
}

qsizetype graphemes(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

namespace MailRules {

QString chipSymbol(const QString& label)
{
    const QString l = label.toLower();
    if (l.startsWith(u"archive"))
        return QStringLiteral("archivebox");
    if (l.startsWith(u"delete"))
        return QStringLiteral("trash");
    if (l.startsWith(u"triage"))
        return QStringLiteral("tray.and.arrow.down");
    if (l.startsWith(u"respond"))
        return QStringLiteral("sparkles");
    if (l.contains(u"calendar"))
        return QStringLiteral("calendar.badge.plus");
    return QStringLiteral("circle");
}

QString chipTitle(const QString& label)
{
    const QString l = label.toLower();
    if (l.startsWith(u"respond"))
        return QStringLiteral("Respond");
    if (l.contains(u"calendar"))
        return QStringLiteral("Calendar");
    return capitalizedWords(label);
}

QString menuTitle(const QString& label)
{
    return capitalizedWords(label);
}

QString readerRef(const Mission::Row& row)
{
    for (const Mission::Chip& chip : row.buttons) {
        if (chip.script != kCalendarAdd)
            return chip.text;
    }
    return row.id;
}

bool isTextRow(const Mission::Row& row)
{
    return std::any_of(row.buttons.begin(), row.buttons.end(),
                       [](const Mission::Chip& c) { return c.script.startsWith(u"brain-imessage"); });
}

std::optional<Mission::Chip> firstChip(const Mission::Row& row, const QString& prefix)
{
    for (const Mission::Chip& chip : row.buttons) {
        if (chip.label.toLower().startsWith(prefix))
            return chip;
    }
    return std::nullopt;
}

bool isPhotoPlaceholder(const QString& text)
{
    const QString t = trimmed(text, false);
    return t.startsWith(u'[') && t.endsWith(u']') && graphemes(t) < 24;
}

QString openInLabel(const QString& url)
{
    if (url.startsWith(kGmailWeb))
        return QStringLiteral("Open in Gmail");
    if (url.startsWith(u"imessage:") || url.startsWith(u"sms:"))
        return QStringLiteral("Open in Messages");
    return QStringLiteral("Open in Mail");
}

std::optional<QUrl> openableLink(const Mission::Row& row)
{
    if (!row.open || row.open->url.isEmpty())
        return std::nullopt;
    const QUrl url(row.open->url, QUrl::StrictMode);
    if (!url.isValid() || !LinkPolicy::mayOpen(url))
        return std::nullopt;
    return url;
}

QString applySignOff(const QString& body, bool domainMailbox, const QString& initials)
{
    QStringList lines = trimmed(body, true).split(u'\n');
    const QString& last = lines.last();
    if (lines.size() >= 2 && wordCount(last) <= 3 && !last.endsWith(u',') && !last.endsWith(u'.') &&
        isClosing(trimmed(lines.at(lines.size() - 2), false)))
        lines.removeLast();
    if (isClosing(trimmed(lines.last(), false))) {
        lines.last() = QStringLiteral("Regards,");
    } else {
        lines.append(QString());
        lines.append(QStringLiteral("Regards,"));
    }
    if (!domainMailbox && !initials.isEmpty())
        lines.append(initials);
    return lines.join(u'\n');
}

QString applySignOff(const QString& body, bool domainMailbox)
{
    return applySignOff(body, domainMailbox, MailSettings::initials());
}

} // namespace MailRules
