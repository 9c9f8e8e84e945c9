/*
 * Shows the composer's attachments as a sideways row of cropped thumbnails. The composer's change
 * signal leads to rebuild, which compares the attachments with the copy it last drew and replaces
 * the whole row only when they differ. A remove button edits nothing here: it passes its index to
 * the composer, and the row changes only through rebuild.
 */
#include "session/AttachmentStrip.h"

#include "platform/Symbols.h"
#include "session/ChatComposer.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

namespace {

constexpr int kSize = 64;

// One picture, filled and cropped to its square.
class Thumbnail : public QWidget
{
public:
    Thumbnail(const QImage& image, QWidget* parent) : QWidget(parent), m_image(image)
    {
        // The extra 8 leaves room above and to the right of the picture, drawn at (0, 8), so the
        // remove button can overhang its corner.
        setFixedSize(kSize + 8, kSize + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(0, 8, kSize, kSize);
        const bool pro = Theme::isPro();
        QPainterPath clip;
        clip.addRoundedRect(box, pro ? 12 : 0, pro ? 12 : 0);
        painter.save();
        painter.setClipPath(clip);
        // Scales to cover the square: a 200 by 100 picture becomes 128 by 64 and is centred, so
        // the clip cuts 32 from either side.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled),
                          m_image);
        painter.restore();
        if (!pro) {
            painter.setPen(QPen(Theme::tint(), 1));
            painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    QImage m_image;
};

} // namespace

AttachmentStrip::AttachmentStrip(ChatComposer& composer, QWidget* parent)
    : QWidget(parent), m_composer(composer)
{
    setObjectName(QStringLiteral("AttachmentStrip"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // Thumbnail height (72) plus the row's top margin of 10.
    scroll->setFixedHeight(kSize + 8 + 10);
    m_row = new QWidget(scroll);
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(16, 10, 16, 0);
    m_layout->setSpacing(8);
    scroll->setWidget(m_row);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    connect(&composer, &ChatComposer::changed, this, &AttachmentStrip::rebuild);
    // Needed because rebuild returns early for a composer without attachments: its list already
    // equals the empty m_shown.
    setVisible(false);
    rebuild();
}

int AttachmentStrip::thumbnailCount() const
{
    // Each thumbnail carries exactly one tool button, so the buttons are counted; attachments that
    // could not be decoded are not included.
    return int(m_row->findChildren<QToolButton*>().size());
}

void AttachmentStrip::rebuild()
{
    if (m_composer.attachments() == m_shown)
        return;
    m_shown = m_composer.attachments();
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const QImage image = QImage::fromData(m_shown[i]);
        if (image.isNull())
            continue;
        auto* thumbnail = new Thumbnail(image, m_row);
        auto* remove = new QToolButton(thumbnail);
        remove->setAutoRaise(true);
        remove->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), Theme::tint()));
        remove->setIconSize(QSize(18, 18));
        remove->setAccessibleName(QStringLiteral("Remove photo"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->move(kSize - 14, 0);
        // i is the position in the attachment list, with undecodable entries counted, so it
        // matches the composer's index even when a thumbnail was skipped.
        connect(remove, &QToolButton::clicked, &m_composer, [this, i] { m_composer.removeAttachment(i); });
        m_layout->addWidget(thumbnail);
    }
    m_layout->addStretch(1);
    setVisible(!m_shown.isEmpty());
}
