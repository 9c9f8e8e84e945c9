#include "session/ReconnectBar.h"

#include "session/ChatStream.h"
#include "ui/BlockText.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

ReconnectBar::ReconnectBar(ChatStream& stream, QWidget* parent) : QWidget(parent), m_stream(stream)
{
    setObjectName(QStringLiteral("ReconnectBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 6, 16, 6);
    m_caption = new BlockText(QStringLiteral("Reconnecting…"), 11, this);
    m_caption->setColour(Color::warningOrange());
    row->addWidget(m_caption);
    row->addStretch(1);
    column->addLayout(row);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("Divider"));
    column->addWidget(line);
    setAccessibleName(m_caption->text());
    connect(&stream, &ChatStream::changed, this, &ReconnectBar::refresh);
    refresh();
}

QString ReconnectBar::text() const
{
    return m_caption->text();
}

void ReconnectBar::refresh()
{
    setVisible(m_stream.isReconnecting());
}
