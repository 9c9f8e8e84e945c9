#pragma once

#include <QHash>
#include <QImage>
#include <QObject>

class MissionMail;

// The photos of one view at one pixel size, as that view shows them: loading, shown or failed.
// Each photo is asked of the mail requests once (they keep the images for the whole app); a failure
// is remembered only here, for as long as the view lives, so showing the view again asks again.
// Main thread.
class ThumbnailCache : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        loading,
        shown,
        failed,
    };

    ThumbnailCache(MissionMail& mail, int px, QObject* parent = nullptr);

    int px() const { return m_px; }
    // Starts the fetch on first ask; loading until it ends.
    State state(qint64 id);
    // The image once shown; null otherwise.
    QImage image(qint64 id) const;

Q_SIGNALS:
    // The photo's state changed from loading.
    void changed(qint64 id);

private:
    MissionMail& m_mail;
    int m_px;
    QHash<qint64, State> m_states;
    QHash<qint64, QImage> m_images;
};
