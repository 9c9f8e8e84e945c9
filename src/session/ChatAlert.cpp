/*
 * Holds one optional text, signalling each set but only effective clears.
 */
#include "session/ChatAlert.h"

void ChatAlert::set(const QString& text)
{
    m_text = text;
    Q_EMIT changed();
}

void ChatAlert::clear()
{
    if (!m_text)
        return;
    m_text.reset();
    Q_EMIT changed();
}
