#pragma once

#include <QWidget>

class FoldHeader;
class MissionControlModel;
class QPropertyAnimation;
class RowListView;
class TodaySectionsModel;

// The Today screen on screen: "Happening" with today's events and "Due" with what is due, each
// under a header that folds its group over 0.2 s. Notes open in Obsidian.
class TodaySections : public QWidget
{
    Q_OBJECT
public:
    TodaySections(MissionControlModel& screen, QWidget* parent = nullptr);

    TodaySectionsModel& model() const { return *m_model; }
    FoldHeader* happeningHeader() const { return m_happeningHeader; }
    RowListView* events() const { return m_events; }
    RowListView* due() const { return m_due; }
    // The folding boxes around the two lists (hidden while folded).
    QWidget* happeningBox() const { return m_happeningBox; }
    QWidget* dueBox() const { return m_dueBox; }

private:
    QWidget* box(RowListView* list);
    void fold(QWidget* box, FoldHeader* header, bool open);

    TodaySectionsModel* m_model;
    FoldHeader* m_happeningHeader = nullptr;
    FoldHeader* m_dueHeader = nullptr;
    RowListView* m_events = nullptr;
    RowListView* m_due = nullptr;
    QWidget* m_happeningBox = nullptr;
    QWidget* m_dueBox = nullptr;
};
