#include "mission/mail/PhotoStrip.h"

#include "mission/mail/MailStyle.h"
#include "mission/mail/PhotoSheet.h"
#include "mission/mail/ThumbnailCache.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The tiles themselves, drawn from the strip's cache.
class Tiles final : public QWidget
{
public:
    Tiles(PhotoStrip* strip) : QWidget(strip), m_strip(strip)
    {
        setCursor(Qt::PointingHandCursor);
        const qsizetype n = strip->ids().size();
        const int width = n == 0 ? 0 : int(n) * strip->side() + int(n - 1) * PhotoStrip::kSpacing;
        setFixedSize(width, strip->side());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (qsizetype i = 0; i < m_strip->ids().size(); ++i)
            MailStyle::paintTile(painter, m_strip->tileRect(i), m_strip->thumbnails(), m_strip->ids().at(i),
                                 Theme::isPro() ? 12 : 0);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        for (qsizetype i = 0; i < m_strip->ids().size(); ++i) {
            if (m_strip->tileRect(i).contains(event->position().toPoint())) {
                Q_EMIT m_strip->photoClicked(m_strip->ids().at(i));
                return;
            }
        }
    }

private:
    PhotoStrip* m_strip;
};

} // namespace

PhotoStrip::PhotoStrip(const QList<qint64>& ids, qreal side, MissionMail& mail, QWidget* parent)
    : QScrollArea(parent), m_ids(ids), m_side(int(side)),
      m_thumbnails(new ThumbnailCache(mail, pixelsFor(side), this))
{
    setObjectName(QStringLiteral("PhotoStrip"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(m_side);
    viewport()->setAutoFillBackground(false);
    setWidget(new Tiles(this));
    connect(m_thumbnails, &ThumbnailCache::changed, widget(), qOverload<>(&QWidget::update));
    // A click shows the photo whole; the sheet fetches it at its own size.
    connect(this, &PhotoStrip::photoClicked, this,
            [this, &mail](qint64 id) { PhotoSheet::present(id, mail, this); });
}

QRect PhotoStrip::tileRect(qsizetype index) const
{
    return QRect(int(index) * (m_side + kSpacing), 0, m_side, m_side);
}

QSize PhotoStrip::sizeHint() const
{
    return widget() ? widget()->size() : QSize();
}
