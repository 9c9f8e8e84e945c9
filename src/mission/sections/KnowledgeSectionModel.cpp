/*
 * Serves two lists with one class: the kind given at construction decides which of the two copied
 * lists the titles, lines, links and entries are read from. Each mission change runs rebuild(),
 * which replaces both copies and the whole entry list. Item numbers are positions in the list of
 * the current kind, and a click turns one into a link that leaves through openLink().
 */
#include "mission/sections/KnowledgeSectionModel.h"

#include "mission/MissionStore.h"
#include "mission/sections/NoteLink.h"

KnowledgeSectionModel::KnowledgeSectionModel(Kind kind, MissionStore& store, QObject* parent)
    : QObject(parent), m_kind(kind), m_store(store), m_rows(this, this)
{
    connect(&store, &MissionStore::missionChanged, this, &KnowledgeSectionModel::rebuild);
    // m_rows is constructed before the two lists it numbers, so its first entries are set here.
    rebuild();
}

KnowledgeSectionModel::~KnowledgeSectionModel() = default;

QString KnowledgeSectionModel::header() const
{
    return m_kind == Kind::mocs ? QStringLiteral("Maps of content") : QStringLiteral("Skills");
}

QString KnowledgeSectionModel::footer() const
{
    return m_kind == Kind::mocs ? QStringLiteral("Opens in Obsidian.")
                                : QStringLiteral("Pipeline: chat \u2192 distill \u2192 0 Ingest \u2192 "
                                                 "triage \u2192 filed. Lint audits monthly.");
}

RowLines KnowledgeSectionModel::lines(int item) const
{
    RowLines row;
    RowLines::Line title;
    title.bold = true;
    // A map of content is done after one bold line and an arrow symbol; only a skill goes on to a
    // second, smaller line.
    if (m_kind == Kind::mocs) {
        title.text = m_mocs.at(item).label;
        row.lines.append(title);
        row.trailingSymbol = QStringLiteral("arrow.up.right.square");
        return row;
    }
    const Mission::Skill& skill = m_skills.at(item);
    row.spacing = 3;
    title.text = skill.name;
    row.lines.append(title);
    RowLines::Line text;
    text.text = skill.text;
    text.size = 12;
    text.tone = RowLines::Tone::muted;
    row.lines.append(text);
    return row;
}

QUrl KnowledgeSectionModel::link(int item) const
{
    return obsidianURL(m_kind == Kind::mocs ? m_mocs.at(item).name : m_skills.at(item).name);
}

void KnowledgeSectionModel::activate(int item)
{
    Q_EMIT openLink(link(item));
}

void KnowledgeSectionModel::rebuild()
{
    const std::optional<Mission>& mission = m_store.mission();
    // Without a mission both lists become empty, while the header and footer entries are still
    // added.
    m_mocs = mission ? mission->mocs : QList<Mission::MOC>();
    m_skills = mission ? mission->skills : QList<Mission::Skill>();
    QList<RowEntry> entries{RowEntry::header(header())};
    if (m_kind == Kind::mocs) {
        for (int i = 0; i < m_mocs.size(); ++i)
            entries.append(RowEntry::of(i, m_mocs.at(i).label));
    } else {
        // The entry's text joins the same two strings that lines() shows for a skill.
        for (int i = 0; i < m_skills.size(); ++i)
            entries.append(RowEntry::of(i, m_skills.at(i).name + QStringLiteral(", ") + m_skills.at(i).text));
    }
    entries.append(RowEntry::footer(footer()));
    m_rows.setEntries(std::move(entries));
}
