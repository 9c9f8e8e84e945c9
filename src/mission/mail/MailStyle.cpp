#include "mission/mail/MailStyle.h"

#include "mission/ConnectorStyle.h"
#include "mission/mail/ThumbnailCache.h"
#include "platform/Symbols.h"
#include "ui/BusySpinner.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace MailStyle {

QColor tint(RowAction::Tint tint)
{
    switch (tint) {
    case RowAction::Tint::blue:
        return QColor(10, 132, 255);
    case RowAction::Tint::red:
        return QColor(255, 69, 58);
    case RowAction::Tint::green:
        return QColor(48, 209, 88);
    case RowAction::Tint::orange:
        return QColor(255, 159, 10);
    case RowAction::Tint::purple:
        return QColor(191, 90, 242);
    case RowAction::Tint::none:
        break;
    }
    return Theme::tint();
}

QColor highlight()
{
    QColor c = Theme::tint();
    c.setAlphaF(0.12f);
    return c;
}

QLabel* headerLabel(const QString& text, QWidget* parent)
{
    QFont font = Theme::font(11);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return ConnectorStyle::label(text, font, ConnectorStyle::dim(), parent);
}

ListHead listHead(QWidget* parent)
{
    ListHead head;
    head.widget = new QWidget(parent);
    head.row = new QHBoxLayout(head.widget);
    head.row->setContentsMargins(2, 0, 2, 6);
    head.row->setSpacing(6);
    head.header = headerLabel(QString(), head.widget);
    head.header->setObjectName(QStringLiteral("SectionHeader"));
    head.row->addWidget(head.header);
    head.spinner = new BusySpinner(11, head.widget);
    head.spinner->setColor(ConnectorStyle::dim());
    head.row->addWidget(head.spinner);
    head.checking = headerLabel(QStringLiteral("CHECKING"), head.widget);
    head.checking->setObjectName(QStringLiteral("Checking"));
    QPalette p = head.checking->palette();
    p.setColor(QPalette::WindowText, Theme::secondaryColor());
    head.checking->setPalette(p);
    head.row->addWidget(head.checking);
    head.row->addStretch(1);
    return head;
}

QWidget* textRow(QLabel*& label, const QFont& font, const QColor& colour, QWidget* parent, const char* name)
{
    QWidget* row = ConnectorStyle::row(parent, name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    label = ConnectorStyle::label(QString(), font, colour, row);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

QToolButton* textButton(const QString& text, const QFont& font, QWidget* parent, bool destructive)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setFont(font);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The red keeps its hue, as dark or light as reading it takes.
    const QColor colour =
        destructive ? Theme::readable(tint(RowAction::Tint::red), Theme::current()) : Theme::tint();
    QColor faded = colour;
    faded.setAlphaF(0.4f);
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, colour);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, faded);
    button->setPalette(p);
    return button;
}

QToolButton* symbolButton(const QString& symbol, const QString& name, QWidget* parent, int size)
{
    auto* button = new QToolButton(parent);
    button->setIcon(Symbols::icon(symbol, Theme::tint()));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

void paintTile(QPainter& painter, const QRect& rect, ThumbnailCache& thumbnails, qint64 id, int radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect), radius, radius);
    painter.setClipPath(clip);
    painter.fillRect(rect, Theme::isPro() ? Theme::panelBackground().darker(108) : Color::phosphorPanel());
    switch (thumbnails.state(id)) {
    case ThumbnailCache::State::shown: {
        // Scaled to fill the tile; the tile's clip crops it.
        const QImage image = thumbnails.image(id);
        const QSizeF size = QSizeF(image.size()).scaled(QSizeF(rect.size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(rect.center().x() + 0.5 - size.width() / 2,
                            rect.center().y() + 0.5 - size.height() / 2, size.width(), size.height());
        painter.drawImage(target, image);
        break;
    }
    case ThumbnailCache::State::failed: {
        const int side = std::min(rect.width(), rect.height()) / 3;
        Symbols::icon(QStringLiteral("photo"), Theme::secondaryColor())
            .paint(&painter,
                   QRect(rect.center().x() - side / 2 + 1, rect.center().y() - side / 2 + 1, side, side));
        break;
    }
    case ThumbnailCache::State::loading: {
        const int side = std::min(rect.width(), rect.height()) / 4;
        QPen pen(Theme::secondaryColor(), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(QRect(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side),
                        90 * 16, 270 * 16);
        break;
    }
    }
    painter.restore();
}

void paintActionButton(QPainter& painter, const QRect& rect, const RowAction& action)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = tint(action.tint);
    QColor disc = colour;
    disc.setAlphaF(0.16f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawRoundedRect(QRectF(rect), Theme::isPro() ? rect.height() / 2.0 : 0,
                            Theme::isPro() ? rect.height() / 2.0 : 0);
    const int inset = rect.width() / 5;
    Symbols::icon(action.symbol, colour).paint(&painter, rect.adjusted(inset, inset, -inset, -inset));
    painter.restore();
}

} // namespace MailStyle
