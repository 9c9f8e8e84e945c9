#include "mission/sections/NextRowPainter.h"

#include "mission/sections/RowText.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kCardInset = 2;   // the card stands 2 points inside the row at top and bottom
constexpr int kNextPadding = 6; // inside the card, above and below the content
constexpr int kSide = 10;       // inside the card, left and right
constexpr int kBar = 3;
constexpr int kNextGap = 10;
constexpr int kGrip = 9;
constexpr int kNextLineGap = 3;

QColor faded(QColor c, qreal alpha)
{
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

// fill as it shows on the row beneath it, for choosing the text drawn on it.
QColor nextRowOpaque(const QColor& fill)
{
    const QColor row = Theme::rowBackground();
    const qreal a = fill.alphaF();
    return QColor::fromRgbF(float(fill.redF() * a + row.redF() * (1 - a)),
                            float(fill.greenF() * a + row.greenF() * (1 - a)),
                            float(fill.blueF() * a + row.blueF() * (1 - a)));
}

// A badge's box: its text with the padding given, rounded by 3.
QRect badgeBox(const QFontMetrics& metrics, const QString& text, int padX, int padY)
{
    return QRect(0, 0, metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY);
}

} // namespace

NextRowPainter::NextRowPainter(Rows rows, Pending pending)
    : m_rows(std::move(rows)), m_pending(std::move(pending)), m_name(Theme::font(13, true)),
      m_badge(Theme::font(8, true)), m_next(Theme::font(9, true)), m_text(Theme::font(13)),
      m_note(Theme::font(10))
{}

QColor NextRowPainter::folderColor(NextRow::Folder folder)
{
    switch (folder) {
    case NextRow::Folder::projects:
        return Theme::isPro() ? Theme::systemBlue() : Color::phosphor();
    case NextRow::Folder::areas:
        return Color::warningOrange();
    case NextRow::Folder::other:
        break;
    }
    return Theme::secondaryColor();
}

int NextRowPainter::textWidth(int width) const
{
    return std::max(1, width - 2 * kSide - kBar - kNextGap - kNextGap - kGrip);
}

int NextRowPainter::height(int item, int width) const
{
    const NextRow& row = m_rows(item);
    const int column = textWidth(width);
    QList<int> lines;
    if (!row.compact)
        lines.append(std::max(QFontMetrics(m_name).height(), QFontMetrics(m_badge).height() + 2));
    if (row.isNext)
        lines.append(QFontMetrics(m_next).height() + 2);
    if (row.next.todo)
        lines.append(RowText::height(m_text, row.next.todo->text, column, 3));
    if (row.note)
        lines.append(RowText::height(m_note, *row.note, column));
    int h = 0;
    for (const int line : lines)
        h += line;
    h += kNextLineGap * std::max<qsizetype>(0, lines.size() - 1);
    // The grip sets the least height.
    h = std::max(h, 15);
    return h + 2 * (kNextPadding + kCardInset);
}

void NextRowPainter::paint(QPainter& painter, int item, const QRect& rect, const State& state) const
{
    const NextRow& row = m_rows(item);
    const bool pending = m_pending(item);
    const QColor folder = folderColor(row.folder());
    const QRectF card = QRectF(rect).adjusted(0.25, kCardInset + 0.25, -0.25, -kCardInset - 0.25);

    QPainterPath outline;
    outline.addRoundedRect(card, 8, 8);
    painter.fillPath(outline, Theme::rowBackground());
    painter.setPen(QPen(faded(folder, 0.18), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);

    const QRect content = rect.adjusted(kSide, kCardInset + kNextPadding, -kSide, -kCardInset - kNextPadding);
    // The accent bar spans the row's height.
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(folder, pending ? 0.3 : 0.9));
    painter.drawRoundedRect(QRectF(content.left(), content.top(), kBar, content.height()), 1.5, 1.5);

    const int left = content.left() + kBar + kNextGap;
    const int width = textWidth(rect.width());
    int y = content.top();
    const auto gap = [&y](bool first) {
        if (!first)
            y += kNextLineGap;
    };
    bool first = true;
    if (!row.compact) {
        const QFontMetrics nameMetrics(m_name);
        const QString badge = row.badge();
        const QFontMetrics badgeMetrics(m_badge);
        const int badgeWidth = badge.isEmpty() ? 0 : badgeBox(badgeMetrics, badge, 4, 1).width() + 6;
        const int lineHeight = std::max(nameMetrics.height(), badgeMetrics.height() + 2);
        const QString name =
            nameMetrics.elidedText(row.next.name, Qt::ElideRight, std::max(1, width - badgeWidth));
        painter.setFont(m_name);
        painter.setPen(Theme::foreground());
        painter.drawText(QRect(left, y, width, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        if (!badge.isEmpty()) {
            QRect box = badgeBox(badgeMetrics, badge, 4, 1);
            box.moveTo(left + nameMetrics.horizontalAdvance(name) + 6, y + (lineHeight - box.height()) / 2);
            painter.setPen(QPen(faded(folder, 0.45), 0.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(box), 3, 3);
            painter.setFont(m_badge);
            painter.setPen(Theme::fadedText(folder, 0.85, Theme::current()));
            painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, badge);
        }
        y += lineHeight;
        first = false;
    }
    if (row.isNext) {
        gap(first);
        const QFontMetrics metrics(m_next);
        const QString next = QStringLiteral("NEXT");
        QRect box = badgeBox(metrics, next, 5, 1);
        box.moveTo(left, y);
        painter.setPen(Qt::NoPen);
        painter.setBrush(folder);
        painter.drawRoundedRect(QRectF(box), 3, 3);
        painter.setFont(m_next);
        painter.setPen(Theme::textOn(nextRowOpaque(folder)));
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, next);
        y += box.height();
        first = false;
    }
    if (row.next.todo) {
        gap(first);
        QColor colour = Theme::mutedColor();
        if (pending)
            colour = Theme::secondaryColor();
        else if (row.compact)
            colour = Theme::isPro() ? Theme::foreground() : Color::phosphor();
        y += RowText::draw(painter, QRect(left, y, width, content.bottom() - y), m_text, colour,
                           row.next.todo->text, 3);
        first = false;
    }
    if (row.note) {
        gap(first);
        RowText::draw(painter, QRect(left, y, width, content.bottom() - y), m_note,
                      row.warn ? Theme::warningText(Theme::current()) : Theme::secondaryColor(), *row.note);
    }

    // The grip: two columns of three dots.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::secondaryColor());
    const qreal gx = content.right() + 1 - kGrip;
    const qreal gy = content.center().y() - 7.5;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c)
            painter.drawEllipse(QRectF(gx + c * 6, gy + r * 6, 3, 3));
    }
    if (!state.enabled) {
        // The whole row takes no input while its to-do changes; it reads as such.
        painter.fillPath(outline, faded(Theme::windowBackground(), 0.25));
    }
}
