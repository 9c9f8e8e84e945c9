#pragma once

#include <QString>
#include <QWidget>

class BusySpinner;
class MissionMail;
class QLabel;
class QToolButton;
class ScanPDF;
class ScanSheetModel;

// The scan sheet: "Loading the scan…" while the Mac sends the scan, then the PDF, or the reason it
// cannot show; "Done" closes it. It loads as it comes on screen, once; closing it drops a late
// answer.
class ScanSheet : public QWidget
{
    Q_OBJECT
public:
    ScanSheet(const QString& path, MissionMail& mail, QWidget* parent = nullptr);

    ScanSheetModel& model() const { return *m_model; }
    ScanPDF* pdf() const { return m_pdf; }
    QLabel* failure() const { return m_failure; }
    QWidget* loading() const { return m_loading; }
    QToolButton* doneButton() const { return m_done; }

Q_SIGNALS:
    void dismissed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    ScanSheetModel* m_model;
    ScanPDF* m_pdf = nullptr;
    QLabel* m_failure = nullptr;
    QWidget* m_loading = nullptr;
    QToolButton* m_done = nullptr;
};
