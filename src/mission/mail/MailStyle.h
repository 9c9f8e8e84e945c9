#pragma once

#include "mission/mail/RowAction.h"

#include <QColor>
#include <QFont>

class BusySpinner;
class QHBoxLayout;
class QLabel;
class QPainter;
class QRect;
class QToolButton;
class QWidget;
class ThumbnailCache;

// The look of the mail and message screens, read from the current theme at each call.
namespace MailStyle {

// The colour of an action's tint (the hover buttons), the same in both looks.
QColor tint(RowAction::Tint tint);
// The row under the keyboard's focus.
QColor highlight();

// A header line: small capitals with letter spacing, dim.
QLabel* headerLabel(const QString& text, QWidget* parent);
// The head line of a mail list: its header ("SectionHeader"), then the spinner and "CHECKING"
// ("Checking") that show while the list is re-read. More may be added to row.
struct ListHead
{
    QWidget* widget = nullptr;
    QHBoxLayout* row = nullptr;
    QLabel* header = nullptr;
    BusySpinner* spinner = nullptr;
    QLabel* checking = nullptr;
};
ListHead listHead(QWidget* parent);
// A one-line row of a mail list on the row background, its label wrapping.
QWidget* textRow(QLabel*& label, const QFont& font, const QColor& colour, QWidget* parent, const char* name);
// A borderless text button in the theme's tint (or red for a destructive one).
QToolButton* textButton(const QString& text, const QFont& font, QWidget* parent, bool destructive = false);
// A borderless button showing a symbol, with the accessible name and tool tip given.
QToolButton* symbolButton(const QString& symbol, const QString& name, QWidget* parent, int size = 18);

// One photo tile: the panel colour, then the photo filling the tile (cropped), a spinner-like ring
// while it loads, or the "photo" symbol when the Mac does not have it. radius rounds the corners.
void paintTile(QPainter& painter, const QRect& rect, ThumbnailCache& thumbnails, qint64 id, int radius);
// A hover button of a row: its symbol in its tint on a faint disc of the tint.
void paintActionButton(QPainter& painter, const QRect& rect, const RowAction& action);

} // namespace MailStyle
