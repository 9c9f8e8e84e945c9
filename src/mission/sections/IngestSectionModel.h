#pragma once

#include "mission/Mission.h"
#include "mission/sections/IngestRowActions.h"
#include "mission/sections/RowListModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class MissionControlModel;

// The home line of a capture-folder row: its `home`, only without a proposal and when not empty.
std::optional<QString> ingestHomeLine(const Mission::IngestRow& row);
// What a screen reader reads for the row, and what marks it as changed: name, "kind · age", the
// home line, the gist.
QString ingestRowText(const Mission::IngestRow& row);

// The Ingest screen: what waits in the vault's capture folder "0 Ingest". Its header counts every
// waiting item; its list holds the items the feed lists, less those whose job hides them (the
// store's hidden keys), then a line for the items the feed did not list; the hint and the
// triage-all button show only while a row does. The quick-note row above the list has its own
// model. Follows the feed, the hidden keys and "missionMissing"; sends nothing itself.
class IngestSectionModel : public QObject, private RowSource
{
    Q_OBJECT
public:
    explicit IngestSectionModel(MissionControlModel& screen, QObject* parent = nullptr);
    ~IngestSectionModel() override;

    // "Ingest", with " (<total>)" while anything waits.
    QString header() const;
    // The rows the list shows: the feed's rows in order, less the hidden ones.
    const QList<Mission::IngestRow>& visibleRows() const { return m_visible; }
    // The rows, or "Nothing waiting in 0 Ingest."
    RowListModel& rows() { return m_rows; }
    // "…and <n> more in 0 Ingest" when the feed listed fewer rows than wait and a row shows.
    std::optional<QString> moreLine() const;
    // The gesture hint under the list, while a row shows.
    std::optional<QString> footer() const;
    // "Triage all (Claude)" while a row shows and the Mac has its scripts.
    bool showsTriageAll() const;
    void triageAll();

    RowActions actions(int item) const override;

Q_SIGNALS:
    // The header, the count line, the hint or the triage-all button may read differently.
    void changed();
    void openLink(const QUrl& url);

private:
    void activate(int item) override;
    void rebuild();

    MissionControlModel& m_screen;
    IngestRowActions m_actions;
    RowListModel m_rows;
    Mission::Ingest m_ingest;
    QList<Mission::IngestRow> m_visible;
};
