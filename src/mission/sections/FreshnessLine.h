#pragma once

#include <QLabel>

class MissionStore;

// The footer line of the Mission Control screen: how old the mail, texts and calendar data are and
// whether the feed is live or polled. Follows the feed and the socket.
class FreshnessLine : public QLabel
{
    Q_OBJECT
public:
    FreshnessLine(MissionStore& store, QWidget* parent = nullptr);

private:
    void sync();

    MissionStore& m_store;
};
