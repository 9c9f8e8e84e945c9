#pragma once

#include <QWidget>

class BlockText;
class IngestSectionModel;
class MissionControlModel;
class QAbstractButton;
class QLabel;
class QuickNoteRow;
class RowListView;

// The Ingest screen on screen: the header with the count, the quick-note row, the capture-folder
// rows (or "Nothing waiting in 0 Ingest."), the count of the rows the feed did not list, the
// gesture hint, and "Triage all (Claude)" below.
class IngestSection : public QWidget
{
    Q_OBJECT
public:
    IngestSection(MissionControlModel& screen, QWidget* parent = nullptr);

    IngestSectionModel& model() const { return *m_model; }
    BlockText* header() const { return m_header; }
    QuickNoteRow* quickNote() const { return m_quickNote; }
    RowListView* list() const { return m_list; }
    QLabel* moreLine() const { return m_more; }
    QLabel* footer() const { return m_footer; }
    QAbstractButton* triageAllButton() const { return m_triageAll; }

private:
    void sync();

    IngestSectionModel* m_model;
    BlockText* m_header = nullptr;
    QuickNoteRow* m_quickNote = nullptr;
    RowListView* m_list = nullptr;
    QLabel* m_more = nullptr;
    QLabel* m_footer = nullptr;
    QAbstractButton* m_triageAll = nullptr;
};
