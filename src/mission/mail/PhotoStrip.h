#pragma once

#include <QList>
#include <QScrollArea>

class MissionMail;
class ThumbnailCache;

// A row of square photo thumbnails, fetched from the Mac at twice their side in pixels; a click
// opens the photo at full size in a sheet (PhotoSheet). Scrolls sideways, without bars, when the
// row is wider than its place.
class PhotoStrip : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int kSpacing = 6;

    PhotoStrip(const QList<qint64>& ids, qreal side, MissionMail& mail, QWidget* parent = nullptr);

    // The pixel size asked of the Mac for a side in points: its double, whole.
    static int pixelsFor(qreal side) { return int(side * 2); }

    const QList<qint64>& ids() const { return m_ids; }
    int side() const { return m_side; }
    ThumbnailCache& thumbnails() const { return *m_thumbnails; }
    // Where each tile is, in the strip's own coordinates.
    QRect tileRect(qsizetype index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void photoClicked(qint64 id);

private:
    QList<qint64> m_ids;
    int m_side;
    ThumbnailCache* m_thumbnails;
};
