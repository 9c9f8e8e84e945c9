#include "mission/sections/SearchSectionModel.h"

#include "mission/MissionAgents.h"
#include "mission/MissionControlModel.h"
#include "mission/MissionNotes.h"
#include "mission/sections/NoteLink.h"
#include "ui/DialogFacade.h"

#include <QPointer>

namespace {
constexpr qsizetype kShortest = 2;
} // namespace

SearchSectionModel::SearchSectionModel(MissionControlModel& screen, QObject* parent)
    : QObject(parent), m_screen(screen), m_hits(this, this)
{}

SearchSectionModel::~SearchSectionModel() = default;

QString SearchSectionModel::trimmedQuery(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

QString SearchSectionModel::whyLabel(const QString& why)
{
    if (why == QLatin1StringView("title"))
        return QStringLiteral("title");
    if (why == QLatin1StringView("weak"))
        return QStringLiteral("maybe");
    return QStringLiteral("meaning");
}

std::optional<QString> SearchSectionModel::folderOf(const QString& path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    return pieces.first();
}

QString SearchSectionModel::askTitle(const QString& query)
{
    return QStringLiteral("Ask Claude about \"") + query +
           QStringLiteral("\"? It reads the matching notes first.");
}

void SearchSectionModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    refreshHits();
    Q_EMIT changed();
}

const Mission::SearchResult* SearchSectionModel::shown() const
{
    if (!m_result || m_result->query != trimmedQuery(m_query))
        return nullptr;
    return &*m_result;
}

std::optional<QString> SearchSectionModel::note() const
{
    const Mission::SearchResult* result = shown();
    if (!result || !result->note || result->note->isEmpty())
        return std::nullopt;
    return result->note;
}

void SearchSectionModel::submit()
{
    const QString query = trimmedQuery(m_query);
    if (query.size() < kShortest)
        return;
    const quint64 number = ++m_searchNumber;
    m_searching = true;
    Q_EMIT changed();
    m_screen.notes().search(
        query, [self = QPointer(this), number](const std::optional<Mission::SearchResult>& answer) {
            if (!self)
                return;
            // Only the newest search may change what shows.
            if (number != self->m_searchNumber) {
                Q_EMIT self->answerDropped();
                return;
            }
            self->m_result = answer;
            self->m_searching = false;
            self->refreshHits();
            Q_EMIT self->changed();
        });
}

void SearchSectionModel::clear()
{
    m_query.clear();
    m_result.reset();
    refreshHits();
    Q_EMIT changed();
}

void SearchSectionModel::ask()
{
    if (m_asking)
        return;
    DialogFacade::Alert alert;
    alert.title = askTitle(m_query);
    alert.buttons = {{QStringLiteral("Open chat"), DialogFacade::Role::normal},
                     {QStringLiteral("Cancel"), DialogFacade::Role::cancel}};
    DialogFacade::shared().showAlert(alert, this, [self = QPointer(this)](int index) {
        if (self && index == 0)
            self->startAsking();
    });
}

void SearchSectionModel::startAsking()
{
    const QString query = trimmedQuery(m_query);
    if (query.size() < kShortest)
        return;
    m_asking = true;
    Q_EMIT changed();
    m_screen.agents().startAgentForQuery(
        query, [self = QPointer(this)](const std::optional<MissionAgents::AgentStart>& started) {
            if (!self)
                return;
            if (started)
                self->m_screen.openAgent(started->sessionId, started->prompt);
            self->m_asking = false;
            Q_EMIT self->changed();
        });
}

void SearchSectionModel::refreshHits()
{
    const Mission::SearchResult* result = shown();
    QList<RowEntry> entries;
    if (result) {
        if (result->hits.isEmpty())
            entries.append(RowEntry::empty(QStringLiteral("Nothing in the vault matches.")));
        for (qsizetype i = 0; i < result->hits.size(); ++i)
            entries.append(RowEntry::of(int(i), result->hits.at(i).title, result->hits.at(i).path));
    }
    m_hits.setEntries(std::move(entries));
}

RowLines SearchSectionModel::hitLines(int item) const
{
    const Mission::SearchHit& hit = m_result->hits.at(item);
    const bool weak = hit.why == QLatin1StringView("weak");
    RowLines row;
    row.padding = 6;
    RowLines::Line title;
    title.text = hit.title;
    title.bold = true;
    title.maxLines = 1;
    title.tone = weak ? RowLines::Tone::muted : RowLines::Tone::primary;
    title.trailing = whyLabel(hit.why);
    row.lines.append(title);
    if (!hit.excerpt.isEmpty()) {
        RowLines::Line excerpt;
        excerpt.text = hit.excerpt;
        excerpt.size = 12;
        excerpt.maxLines = 2;
        excerpt.tone = weak ? RowLines::Tone::secondary : RowLines::Tone::muted;
        row.lines.append(excerpt);
    }
    if (const std::optional<QString> folder = folderOf(hit.path)) {
        RowLines::Line line;
        line.text = *folder;
        line.size = 10;
        line.tone = RowLines::Tone::secondary;
        row.lines.append(line);
    }
    return row;
}

QUrl SearchSectionModel::hitLink(int item) const
{
    return obsidianURL(withoutExtension(m_result->hits.at(item).path));
}

bool SearchSectionModel::canActivate(int) const
{
    return true;
}

void SearchSectionModel::activate(int item)
{
    if (shown())
        Q_EMIT openLink(hitLink(item));
}
