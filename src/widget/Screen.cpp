#include "widget/Screen.h"

namespace {

struct Row
{
    const char* title;
    const char* symbol;
    float red, green, blue;
    const char* summary;
};

// In declaration order.
constexpr Row kCatalogue[] = {
    {"Today", "sun.max.fill", 0.95f, 0.55f, 0.10f,
     "Today's events, what's due, and what's waiting in Ingest."},
    {"Email", "envelope.fill", 0.15f, 0.50f, 0.95f, "Every email still in the inbox."},
    {"Messages", "message.fill", 0.20f, 0.72f, 0.35f, "Unread texts, newest first."},
    {"Calendar", "calendar", 0.90f, 0.25f, 0.25f, "The next few days of events."},
    {"Ingest", "tray.full.fill", 0.85f, 0.65f, 0.15f, "Captures and scans waiting to be filed."},
    {"Projects", "folder.fill", 0.40f, 0.35f, 0.85f, "Each project's next todo."},
    {"Areas", "square.grid.2x2.fill", 0.10f, 0.65f, 0.70f, "Each area's next todo."},
    {"MOCs", "map.fill", 0.70f, 0.30f, 0.80f, "Your maps of content."},
    {"Skills", "wrench.and.screwdriver.fill", 0.45f, 0.50f, 0.58f, "The vault's skills."},
    {"Archives", "archivebox.fill", 0.62f, 0.45f, 0.30f, "Todos checked off lately."},
    {"Ingest Log", "list.bullet.rectangle.fill", 0.55f, 0.70f, 0.20f, "What was filed, and by whom."},
    {"Vault", "magnifyingglass", 0.90f, 0.35f, 0.60f, "Search the vault."},
    {"Agents", "terminal.fill", 0.20f, 0.85f, 0.40f, "Your agent chats."},
};
static_assert(std::size(kCatalogue) == EnumNames<Screen>::names.size());

const Row& row(Screen screen)
{
    return kCatalogue[static_cast<std::size_t>(screen)];
}

} // namespace

QString title(Screen screen)
{
    return QString::fromUtf8(row(screen).title);
}

QString symbol(Screen screen)
{
    return QString::fromLatin1(row(screen).symbol);
}

QColor color(Screen screen)
{
    const Row& r = row(screen);
    return QColor::fromRgbF(r.red, r.green, r.blue, 1.0f);
}

QString summary(Screen screen)
{
    return QString::fromUtf8(row(screen).summary);
}
