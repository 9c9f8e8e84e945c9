#pragma once

#include <QWidget>

class BlockText;
class ChatStream;

// The strip over the transcript while the chat's stream is lost and being reopened: the header's
// dot alone is easy to miss, and what the user sends meanwhile only waits. It goes as soon as the
// base is heard from again.
class ReconnectBar : public QWidget
{
    Q_OBJECT
public:
    explicit ReconnectBar(ChatStream& stream, QWidget* parent = nullptr);

    QString text() const;

private:
    void refresh();

    ChatStream& m_stream;
    BlockText* m_caption = nullptr;
};
