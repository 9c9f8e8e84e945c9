#include "mission/MissionSectionViews.h"

#include "mission/MailboxPicker.h"
#include "mission/MissionControlModel.h"
#include "mission/MissionScreenState.h"
#include "mission/mail/DraftSheet.h"
#include "mission/mail/DraftSheetModel.h"
#include "mission/mail/RowsSection.h"
#include "mission/mail/SentSection.h"
#include "ui/PlaceholderPage.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

QWidget* placeholder(const QString& title, QWidget* parent)
{
    auto* page = new PlaceholderPage(title, parent);
    page->setMinimumHeight(160);
    return page;
}

// The Email section: the inbox/sent switch above the list it picks, swapped as the switch moves.
QWidget* emailSection(MissionControlModel& model, QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("EmailSection"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new MailboxPicker(model.state(), column));
    auto list = std::make_shared<QPointer<QWidget>>();
    auto follow = [&model, column, layout, list] {
        if (*list) {
            layout->removeWidget(*list);
            (*list)->hide();
            (*list)->deleteLater();
        }
        QWidget* shown = model.state().emailSent() ? static_cast<QWidget*>(new SentSection(model, column))
                                                   : new RowsSection(MissionSection::email, model, column);
        layout->addWidget(shown);
        *list = shown;
    };
    follow();
    QObject::connect(&model.state(), &MissionScreenState::emailSentChanged, column, follow);
    return column;
}

} // namespace

namespace MissionSectionViews {

QWidget* section(MissionSection section, MissionControlModel& model, QWidget* parent)
{
    switch (section) {
    case MissionSection::email:
        return emailSection(model, parent);
    case MissionSection::messages:
        return new RowsSection(MissionSection::messages, model, parent);
    // Each of these is the placeholder of the screen that will take its place: Today, Calendar,
    // Ingest, Projects and Areas (the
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

QWidget* draftSheet(const Mission::Chip& chip, MissionControlModel& model, QWidget* parent)
{
    auto* sheet = new DraftSheet(new DraftSheetModel(chip, model.store()), model.store(), parent);
    // The sheet that holds it closes; closing clears the screen's drafting chip.
    QObject::connect(sheet, &DraftSheet::closed, sheet, [sheet] {
        if (auto* dialog = qobject_cast<QDialog*>(sheet->window()))
            dialog->reject();
    });
    return sheet;
}

QWidget* scanSheet(const Mission::IngestRow& row, MissionControlModel&, QWidget* parent)
{
    return placeholder(row.name, parent);
}

} // namespace MissionSectionViews
