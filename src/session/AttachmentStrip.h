#pragma once

#include <QWidget>

class ChatComposer;
class QHBoxLayout;

// The pictures waiting for the next send, as 64 pt thumbnails in a row that scrolls sideways, each
// with a button that takes it out.
class AttachmentStrip : public QWidget
{
    Q_OBJECT
public:
    explicit AttachmentStrip(ChatComposer& composer, QWidget* parent = nullptr);

    int thumbnailCount() const;

private:
    void rebuild();

    ChatComposer& m_composer;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QList<QByteArray> m_shown;
};
