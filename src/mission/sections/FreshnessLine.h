#pragma once

#include <QLabel>

class MissionStore;

// The footer line of the Mission Control screen: how old the mail, texts and calendar data are,
// whether the feed is live or polled, and why the last read in the background failed while one
// did. Follows the feed and the socket.
class FreshnessLine : public QLabel
{
    Q_OBJECT
public:
    FreshnessLine(MissionStore& store, QWidget* parent = nullptr);

    // The line under the feed's age while reads fail: "Couldn't refresh: " and the sentence.
    static QString problemText(const QString& problem);

private:
    void sync();

    MissionStore& m_store;
};
