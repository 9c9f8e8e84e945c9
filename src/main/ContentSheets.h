#pragma once

#include <QObject>
#include <QString>

#include <optional>

class ContentModel;

// The main window's settings sheet and its two alerts: the error of the last thing the window
// tried (addError) and a passing notice. The alerts' texts live in the ContentModel, which the
// refresh loop and the flows write; this shows and closes them. Each close…() clears exactly the
// state that showed it. Main thread.
class ContentSheets : public QObject
{
    Q_OBJECT
public:
    explicit ContentSheets(ContentModel& model, QObject* parent = nullptr);

    static QString errorAlertTitle() { return QStringLiteral("Couldn't do that"); }

    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool show);
    void closeSettings(); // also rereads the bases, drops chats of gone bases, full refresh
    std::optional<QString> addError() const;
    void closeErrorAlert();
    std::optional<QString> notice() const;
    void closeNotice();

Q_SIGNALS:
    void showSettingsChanged(bool show);

private:
    ContentModel& m_model;
    bool m_showSettings = false;
};
