#pragma once

#include "mission/Mission.h"
#include "mission/sections/RowLines.h"
#include "mission/sections/RowListModel.h"

#include <QObject>
#include <QUrl>

class MissionStore;

// The maps of content and the skills: vault notes listed in feed order under a block-letter
// header and above a one-line footer; a click opens the note in Obsidian by its name (a map of
// content shows its label but opens its name). Keeps no state.
class KnowledgeSectionModel : public QObject, private RowSource
{
    Q_OBJECT
public:
    enum class Kind
    {
        mocs,
        skills,
    };

    KnowledgeSectionModel(Kind kind, MissionStore& store, QObject* parent = nullptr);
    ~KnowledgeSectionModel() override;

    Kind kind() const { return m_kind; }
    // "Maps of content" or "Skills".
    QString header() const;
    QString footer() const;
    RowListModel& rows() { return m_rows; }
    RowLines lines(int item) const;
    QUrl link(int item) const;

Q_SIGNALS:
    void openLink(const QUrl& url);

private:
    void activate(int item) override;
    void rebuild();

    Kind m_kind;
    MissionStore& m_store;
    RowListModel m_rows;
    QList<Mission::MOC> m_mocs;
    QList<Mission::Skill> m_skills;
};
