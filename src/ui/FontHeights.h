#pragma once

#include "platform/PendingWork.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class KeyValueStore;

// The line heights of fonts that a first frame measures without drawing with them: a sidebar row
// is as tall as one with a badge whether or not one shows, and a group below the fold has a font
// of its own. Measuring a font loads it, about 2 ms of the start-up each, so until the start-up is
// over the heights an earlier run measured stand in. Then every font that stood in is measured; a
// height that changed (the desktop's fonts did) is kept for the next run and reported, so that
// whatever used it is laid out again. On the GUI thread only.
class FontHeights
{
public:
    // What QFontMetricsF and QFontMetrics give as the font's height.
    struct Height
    {
        qreal exact = 0;
        int whole = 0;
        bool operator==(const Height&) const = default;
    };

    explicit FontHeights(KeyValueStore* store = nullptr);

    // The app's: remembered in the user's standard store.
    static FontHeights& shared();

    // From now until whenOver() runs its argument, remembered heights stand in, and from now on
    // the heights measured are remembered. Without a call, every height is measured and none kept.
    void standInUntil(const std::function<void(std::function<void()>)>& whenOver);

    Height of(const QFont& font);

    // Runs relayout when a height that stood in proved wrong, while context lives. Asked after the
    // start-up, it does nothing: no height stands in any more.
    void whenCorrected(QObject* context, std::function<void()> relayout);

    // The key the heights are kept under in the store.
    static QString key();

private:
    void measureStandIns();
    // What earlier runs measured, read from the store once.
    QHash<QString, Height>& remembered();
    void remember(const QString& name, Height height);
    KeyValueStore& store() const;

    KeyValueStore* m_store = nullptr;
    bool m_remembering = false;
    bool m_standingIn = false;
    std::optional<QHash<QString, Height>> m_remembered;
    QHash<QString, Height> m_measured;
    QHash<QString, QFont> m_standIns;
    PendingWork m_correctors;
};
