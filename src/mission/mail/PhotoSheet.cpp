#include "mission/mail/PhotoSheet.h"

#include "mission/ConnectorStyle.h"
#include "mission/mail/MailStyle.h"
#include "mission/mail/ThumbnailCache.h"
#include "ui/BlockText.h"
#include "ui/BusySpinner.h"
#include "ui/Theme.h"

#include <QGestureEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// The photo letterboxed into the canvas, a spinner while it loads, the sentence when it is missing.
class Canvas final : public QWidget
{
public:
    Canvas(ThumbnailCache& photo, qint64 id, QWidget* parent) : QWidget(parent), m_photo(photo), m_id(id)
    {
        m_spinner = new BusySpinner(20, this);
        m_spinner->setColor(Theme::secondaryColor());
        m_missing =
            ConnectorStyle::label(PhotoSheet::missingText(), Theme::font(12), ConnectorStyle::dim(), this);
        m_missing->setObjectName(QStringLiteral("PhotoMissing"));
        m_missing->setAlignment(Qt::AlignCenter);
        follow();
    }
    void follow()
    {
        const ThumbnailCache::State state = m_photo.state(m_id);
        m_spinner->setVisible(state == ThumbnailCache::State::loading);
        m_missing->setVisible(state == ThumbnailCache::State::failed);
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QSize s = m_spinner->sizeHint();
        m_spinner->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
        m_missing->setGeometry(rect());
    }
    void paintEvent(QPaintEvent*) override
    {
        if (m_photo.state(m_id) != ThumbnailCache::State::shown)
            return;
        const QImage image = m_photo.image(m_id);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The whole photo, as large as fits.
        const QSizeF size = QSizeF(image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                          image);
    }

private:
    ThumbnailCache& m_photo;
    qint64 m_id;
    BusySpinner* m_spinner;
    QLabel* m_missing;
};

} // namespace

PhotoSheet::PhotoSheet(qint64 id, MissionMail& mail, QWidget* parent)
    : QDialog(parent), m_id(id), m_photo(new ThumbnailCache(mail, kPixels, this))
{
    setObjectName(QStringLiteral("PhotoSheet"));
    BlockTitle::apply(this, QStringLiteral("Photo"));
    setMinimumSize(480, 400);
    resize(720, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    auto* done = new QPushButton(QStringLiteral("Done"), bar);
    done->setObjectName(QStringLiteral("DoneButton"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    barLayout->addWidget(done);
    barLayout->addStretch(1);
    barLayout->addWidget(BlockTitle::principalItem(this, bar));
    barLayout->addStretch(1);
    auto* smaller = MailStyle::symbolButton(QStringLiteral("minus"), QStringLiteral("Zoom out"), bar);
    smaller->setObjectName(QStringLiteral("ZoomOut"));
    auto* larger = MailStyle::symbolButton(QStringLiteral("plus"), QStringLiteral("Zoom in"), bar);
    larger->setObjectName(QStringLiteral("ZoomIn"));
    connect(smaller, &QToolButton::clicked, this, [this] { setScale(m_scale - 0.5); });
    connect(larger, &QToolButton::clicked, this, [this] { setScale(m_scale + 0.5); });
    barLayout->addWidget(smaller);
    barLayout->addWidget(larger);
    layout->addWidget(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* canvas = new Canvas(*m_photo, id, m_scroll);
    m_canvas = canvas;
    m_scroll->setWidget(m_canvas);
    layout->addWidget(m_scroll, 1);
    connect(m_photo, &ThumbnailCache::changed, m_canvas, [canvas] { canvas->follow(); });

    m_scroll->viewport()->grabGesture(Qt::PinchGesture);
    m_scroll->viewport()->installEventFilter(this);
    themedWindow(this);
    place();
}

PhotoSheet* PhotoSheet::present(qint64 id, MissionMail& mail, QWidget* anchor)
{
    auto* sheet = new PhotoSheet(id, mail, anchor ? anchor->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

void PhotoSheet::setScale(qreal scale)
{
    const qreal clamped = clampScale(scale);
    if (qFuzzyCompare(clamped, m_scale))
        return;
    m_scale = clamped;
    place();
}

bool PhotoSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport()) {
        switch (event->type()) {
        case QEvent::Gesture: {
            auto* gestures = static_cast<QGestureEvent*>(event);
            if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
                setScale(pinch->totalScaleFactor());
                gestures->accept(pinch);
                return true;
            }
            break;
        }
        case QEvent::NativeGesture: {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::BeginNativeGesture)
                m_pinch = 1.0;
            else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                m_pinch *= 1.0 + gesture->value();
                setScale(m_pinch);
                return true;
            }
            break;
        }
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->modifiers() & Qt::ControlModifier) {
                setScale(m_scale * std::pow(1.0015, wheel->angleDelta().y()));
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PhotoSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    place();
}

void PhotoSheet::place()
{
    // The photo's frame is the sheet's room times the scale; the scroll area keeps it centred.
    const QSize room = m_scroll->viewport()->size();
    m_canvas->setFixedSize(int(room.width() * m_scale), int(room.height() * m_scale));
}
