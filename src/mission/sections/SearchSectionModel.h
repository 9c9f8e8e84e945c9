#pragma once

#include "mission/Mission.h"
#include "mission/sections/RowLines.h"
#include "mission/sections/RowListModel.h"

#include <QObject>
#include <QUrl>

#include <optional>

class MissionControlModel;

// The search at the top of the Vault screen: a query submitted from the field, the hits of the
// answer with the store's note about them, and a question handed to an agent, which reads the
// matching notes and answers in a new chat. An answer shows only while its query equals the field
// trimmed of spaces and tabs, so typing hides it and typing the old query back shows it again.
// Searches are numbered: only the newest answer is kept and only it ends the spinner, so a slow
// old answer never covers a fresh one.
class SearchSectionModel : public QObject, private RowSource
{
    Q_OBJECT
public:
    explicit SearchSectionModel(MissionControlModel& screen, QObject* parent = nullptr);
    ~SearchSectionModel() override;

    // The field's text with spaces and tabs trimmed at both ends (line breaks stay).
    static QString trimmedQuery(const QString& text);
    // "title", "maybe" ("weak") or "meaning" (anything else).
    static QString whyLabel(const QString& why);
    // The top folder of a hit, when its path has at least two pieces.
    static std::optional<QString> folderOf(const QString& path);
    // The confirmation's title, with the field as typed.
    static QString askTitle(const QString& query);

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    // Return in the field: searches for the trimmed query when it has two characters or more.
    void submit();
    // The clear button: empties the field and drops the answer.
    void clear();

    bool searching() const { return m_searching; }
    bool asking() const { return m_asking; }
    const std::optional<Mission::SearchResult>& result() const { return m_result; }
    // The answer while it matches the field.
    const Mission::SearchResult* shown() const;
    // The hits (or "Nothing in the vault matches.") while an answer shows; nothing otherwise.
    RowListModel& hits() { return m_hits; }
    RowLines hitLines(int item) const;
    QUrl hitLink(int item) const;
    // The note that goes with a shown answer, when not empty.
    std::optional<QString> note() const;

    // The ask button: confirmation first ("Open chat" or "Cancel"), then the agent start.
    void ask();

Q_SIGNALS:
    // The query, the answer, the spinners or what shows changed.
    void changed();
    void openLink(const QUrl& url);
    // The answer of an older search came after a newer search started; it was dropped.
    void answerDropped();

private:
    bool canActivate(int item) const override;
    void activate(int item) override;
    void startAsking();
    void refreshHits();

    MissionControlModel& m_screen;
    RowListModel m_hits;
    QString m_query;
    std::optional<Mission::SearchResult> m_result;
    bool m_searching = false;
    bool m_asking = false;
    quint64 m_searchNumber = 0;
    // Whether the answer shows, as last told to the list.
    bool m_shownBefore = false;
};
