#include "mission/MissionSectionViews.h"

#include "mission/MailboxPicker.h"
#include "mission/MissionControlModel.h"
#include "mission/MissionScreenState.h"
#include "ui/PlaceholderPage.h"

#include <QVBoxLayout>

namespace {

QWidget* placeholder(const QString& title, QWidget* parent)
{
    auto* page = new PlaceholderPage(title, parent);
    page->setMinimumHeight(160);
    return page;
}

// The Email section: the inbox/sent switch above the list it picks.
QWidget* emailSection(MissionControlModel& model, QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("EmailSection"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new MailboxPicker(model.state(), column));
    // The sent list (the store's sent mail) or the inbox (the feed's email rows, "Inbox is empty.").
    auto* list = placeholder(QStringLiteral("Inbox"), column);
    auto follow = [&model, list] {
        static_cast<PlaceholderPage*>(list)->setTitle(model.state().emailSent() ? QStringLiteral("Sent")
                                                                                : QStringLiteral("Inbox"));
    };
    follow();
    QObject::connect(&model.state(), &MissionScreenState::emailSentChanged, list, follow);
    layout->addWidget(list);
    return column;
}

} // namespace

namespace MissionSectionViews {

QWidget* section(MissionSection section, MissionControlModel& model, QWidget* parent)
{
    switch (section) {
    case MissionSection::email:
        return emailSection(model, parent);
    // Each of these is the placeholder of the screen that will take its place: Today, Calendar,
    // Messages ("No unread texts.", the texts drift as its note), Ingest, Projects and Areas (the
    // cards with nextRows of "1 Projects" / "2 Areas"), MOCs, Skills, Archives, Ingest Log, and
    // Vault (search, then the vault's own view).
    default:
        return placeholder(title(section), parent);
    }
}

QWidget* freshnessLine(MissionControlModel&, QWidget*)
{
    return nullptr;
}

QWidget* quickNoteSheet(MissionControlModel&, QWidget* parent)
{
    return placeholder(QStringLiteral("Quick note"), parent);
}

QWidget* draftSheet(const Mission::Chip&, MissionControlModel&, QWidget* parent)
{
    return placeholder(QStringLiteral("Reply"), parent);
}

QWidget* scanSheet(const Mission::IngestRow& row, MissionControlModel&, QWidget* parent)
{
    return placeholder(row.name, parent);
}

} // namespace MissionSectionViews
