#pragma once

#include <QObject>
#include <QString>

#include <memory>

class MissionMail;
class ScanDocument;

// One scanned document of the capture folder, fetched from the Mac by its path as the sheet comes
// on screen: loading, then shown or failed, never changing again while the sheet lives. A sheet
// opened again loads afresh; one closed while loading drops the answer.
class ScanSheetModel : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        loading,
        shown,
        failed,
    };

    ScanSheetModel(QString path, MissionMail& mail, QObject* parent = nullptr);
    ~ScanSheetModel() override;

    const QString& path() const { return m_path; }
    State state() const { return m_state; }
    // The document while shown.
    ScanDocument* document() const { return m_document.get(); }
    // Why the scan cannot show, while failed.
    const QString& failure() const { return m_failure; }

    // Asks the mail Mac for the scan; once per sheet.
    void load();

Q_SIGNALS:
    void stateChanged();

private:
    QString m_path;
    MissionMail& m_mail;
    State m_state = State::loading;
    std::unique_ptr<ScanDocument> m_document;
    QString m_failure;
    bool m_started = false;
};
