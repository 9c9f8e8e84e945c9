#pragma once

#include "mission/Mission.h"

#include <QString>
#include <QUrl>

#include <optional>

// The small rules the mail and message screens share: which symbol a chip shows, which reference
// opens a row's thread, when a thread line's text only captions its photos, how a row's own link is
// offered, and how a reply's closing is rewritten for the account it goes out from. Pure and free
// of any window; the views and models call them.
namespace MailRules {

// The symbol name for a chip's label, chosen on the label in lower case (not trimmed): "archive…"
// → "archivebox", "delete…" → "trash", "triage…" → "tray.and.arrow.down", "respond…" → "sparkles",
// containing "calendar" → "calendar.badge.plus", anything else "circle".
QString chipSymbol(const QString& label);

// The short title under a chip's symbol in the reader: "Respond", "Calendar", else the label
// capitalised word by word.
QString chipTitle(const QString& label);

// The chip's label capitalised word by word, as the row's menu lists it.
QString menuTitle(const QString& label);

// The reference the Mac finds a row's thread by: the text of the row's first chip whose script is
// not exactly "brain-calendar-add", else the row's id.
QString readerRef(const Mission::Row& row);

// A text-message row: one of its chips runs a "brain-imessage…" script.
bool isTextRow(const Mission::Row& row);

// The first chip whose label, in lower case, begins with prefix.
std::optional<Mission::Chip> firstChip(const Mission::Row& row, const QString& prefix);

// A thread line's text is only a caption of its photos: trimmed of spaces and tabs it begins with
// "[", ends with "]" and is shorter than 24 characters as the user sees them.
bool isPhotoPlaceholder(const QString& text);

// The title of the item that opens a row in its own app, by its address: "Open in Gmail" for
// Gmail's web client, "Open in Messages" for "imessage:" and "sms:", else "Open in Mail".
QString openInLabel(const QString& url);
// The row's own link when it parses and the link policy lets it out of the app; none otherwise
// (Messages' own "imessage:" and Mail's "message:" links have nothing here to open them).
std::optional<QUrl> openableLink(const Mission::Row& row);

// The reply with its closing normalised: trimmed, a short name line under a closing dropped, the
// closing made "Regards," (or "Regards," added under an empty line), and for a personal account
// (domainMailbox false) the initials as the last line. Empty initials add no line.
QString applySignOff(const QString& body, bool domainMailbox, const QString& initials);
// The same with the initials of the settings (signOffInitials).
QString applySignOff(const QString& body, bool domainMailbox);

} // namespace MailRules
