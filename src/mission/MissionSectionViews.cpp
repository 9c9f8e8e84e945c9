/*
 * Builds the widgets of the screen's sections and sheets from a section, chip or row and the
 * shared model. section() chooses by the enum, while the sheet functions also tie the content's
 * closing signal to the dialog around it. The caller's parent goes to each widget, and Qt deletes
 * them with it. The model is held by reference and has to outlive them: the Email section reads it
 * again at each switch.
 */
#include "mission/MissionSectionViews.h"

#include "mission/MailboxPicker.h"
#include "mission/MissionControlModel.h"
#include "mission/MissionScreenState.h"
#include "mission/MissionStore.h"
#include "mission/mail/DraftSheet.h"
#include "mission/mail/DraftSheetModel.h"
#include "mission/mail/RowsSection.h"
#include "mission/mail/SentSection.h"
#include "mission/sections/FreshnessLine.h"
#include "mission/sections/IngestSection.h"
#include "mission/sections/QuickNoteSheet.h"
#include "mission/sections/RowListView.h"
#include "mission/sections/ScanSheet.h"
#include "mission/sections/SearchSection.h"
#include "mission/sections/SectionLists.h"
#include "mission/sections/TodaySections.h"
#include "mission/sections/VaultSection.h"
#include "ui/PlaceholderPage.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

// A sheet's content closes the dialog that holds it; the screen then clears the field that opened it.
void closeSheet(QWidget* content)
{
    // window() climbs to the top-level widget, so the content may sit at any depth. When that
    // widget is no QDialog, nothing happens.
    if (auto* dialog = qobject_cast<QDialog*>(content->window()))
        dialog->reject();
}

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
    // connect() stores its own copy of follow, so the pointer to the current list is shared
    // between the copies; each finds the list the other put in. The QPointer turns null if the
    // list is deleted elsewhere.
    auto list = std::make_shared<QPointer<QWidget>>();
    auto follow = [&model, column, layout, list] {
        // deleteLater() leaves the old list alive until control is back in the event loop, so it
        // is taken out of the layout and hidden at once; otherwise both lists could show for a
        // moment.
        if (*list) {
            layout->removeWidget(*list);
            (*list)->hide();
            (*list)->deleteLater();
        }
        // The cast gives both branches one type; without it they would be two different pointer
        // types.
        QWidget* shown = model.state().emailSent() ? static_cast<QWidget*>(new SentSection(model, column))
                                                   : new RowsSection(MissionSection::email, model, column);
        layout->addWidget(shown);
        *list = shown;
    };
    // The signal reports only changes, so the first list has to be built by a direct call.
    follow();
    // With column as the context the connection ends when column is deleted, so follow cannot run
    // on a layout that is gone.
    QObject::connect(&model.state(), &MissionScreenState::emailSentChanged, column, follow);
    return column;
}

// The Vault section: the search above the vault's own section, never below it.
QWidget* vaultSection(MissionControlModel& model, QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("VaultColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SearchSection(model, column));
    layout->addWidget(new VaultSection(column));
    return column;
}

} // namespace

namespace MissionSectionViews {

// Each call builds a new widget. A value without a case of its own gets a placeholder with its
// title, and because of the default the compiler's usual warning about an unhandled value stays
// silent.
QWidget* section(MissionSection section, MissionControlModel& model, QWidget* parent)
{
    switch (section) {
    case MissionSection::email:
        return emailSection(model, parent);
    case MissionSection::messages:
        return new RowsSection(MissionSection::messages, model, parent);
    case MissionSection::today:
        return new TodaySections(model, parent);
    case MissionSection::ingest:
        return new IngestSection(model, parent);
    case MissionSection::calendar:
        return SectionLists::calendar(model, parent);
    case MissionSection::projects:
        return SectionLists::cards(CardSectionsModel::Kind::projects, model, parent);
    case MissionSection::areas:
        return SectionLists::cards(CardSectionsModel::Kind::areas, model, parent);
    case MissionSection::mocs:
        return SectionLists::knowledge(KnowledgeSectionModel::Kind::mocs, model, parent);
    case MissionSection::skills:
        return SectionLists::knowledge(KnowledgeSectionModel::Kind::skills, model, parent);
    case MissionSection::archives:
        return SectionLists::archives(model, parent);
    case MissionSection::ingestLog:
        return SectionLists::log(model, parent);
    case MissionSection::vault:
        return vaultSection(model, parent);
    default:
        return placeholder(title(section), parent);
    }
}

QWidget* freshnessLine(MissionControlModel& model, QWidget* parent)
{
    return new FreshnessLine(model.store(), parent);
}

QWidget* quickNoteSheet(MissionControlModel& model, QWidget* parent)
{
    auto* sheet = new QuickNoteSheet(model.notes(), parent);
    // The lambda holds a bare pointer to the sheet, which is also the context, so it cannot run
    // once the sheet is deleted.
    QObject::connect(sheet, &QuickNoteSheet::dismissed, sheet, [sheet] { closeSheet(sheet); });
    return sheet;
}

QWidget* draftSheet(const Mission::Chip& chip, MissionControlModel& model, QWidget* parent)
{
    // Each sheet gets a new model for its chip, over the mail object the sheets share. Unsent
    // replies are kept in that mail object, so they outlast the sheet.
    auto* sheet = new DraftSheet(new DraftSheetModel(chip, model.mail()), model.store(), parent);
    // The sheet that holds it closes; closing clears the screen's drafting chip.
    QObject::connect(sheet, &DraftSheet::closed, sheet, [sheet] {
        if (auto* dialog = qobject_cast<QDialog*>(sheet->window()))
            dialog->reject();
    });
    return sheet;
}

QWidget* scanSheet(const Mission::IngestRow& row, MissionControlModel& model, QWidget* parent)
{
    // The sheet is given the row's path and none of its other fields.
    auto* sheet = new ScanSheet(row.path, model.mail(), parent);
    QObject::connect(sheet, &ScanSheet::dismissed, sheet, [sheet] { closeSheet(sheet); });
    return sheet;
}

} // namespace MissionSectionViews
