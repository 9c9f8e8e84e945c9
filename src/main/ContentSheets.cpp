/*
 * Holds only whether the settings sheet is open. The alert texts are read from the model and
 * cleared there, so closing an alert empties it for every reader.
 */
#include "main/ContentSheets.h"

#include "main/ContentModel.h"

ContentSheets::ContentSheets(ContentModel& model, QObject* parent) : QObject(parent), m_model(model) {}

void ContentSheets::setShowSettings(bool show)
{
    if (show == m_showSettings)
        return;
    m_showSettings = show;
    Q_EMIT showSettingsChanged(show);
}

void ContentSheets::closeSettings()
{
    // Closing an already hidden sheet ends here, so it starts no second full refresh.
    if (!m_showSettings)
        return;
    setShowSettings(false);
    m_model.settingsDismissed();
}

std::optional<QString> ContentSheets::addError() const
{
    return m_model.addError();
}

void ContentSheets::closeErrorAlert()
{
    m_model.setAddError(std::nullopt);
}

std::optional<QString> ContentSheets::notice() const
{
    return m_model.notice();
}

void ContentSheets::closeNotice()
{
    m_model.setNotice(std::nullopt);
}
