/*
 * Builds the widgets for one reply and keeps them in step with a DraftSheetModel, which holds the
 * text and does the work. Edits reach the model through signals; its changed() leads back to
 * follow(), which rewrites a text field only where the texts differ, so the circle ends there.
 * Attachment rows have a pass of their own, followFiles(). A text reply gets a recipient line and
 * a Messages button, while mail also gets a sender, a subject and files, so both passes test for
 * the widgets that one kind lacks.
 */
#include "mission/mail/DraftSheet.h"

#include "mission/ConnectorStyle.h"
#include "mission/MissionStore.h"
#include "mission/mail/DraftSheetModel.h"
#include "mission/mail/MailStyle.h"
#include "mission/mail/MessagesAddress.h"
#include "mission/mail/MessagesHandOff.h"
#include "mission/mail/ReplyAttachments.h"
#include "platform/Symbols.h"
#include "ui/BlockText.h"
#include "ui/BusySpinner.h"
#include "ui/SharedControls.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A row that already has a vertical layout, so callers add to it through layout(). The parent may
// be null if the row goes to section() afterwards, which gives it one.
QWidget* panel(QWidget* parent, const char* name)
{
    QWidget* row = ConnectorStyle::row(parent, name);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    return row;
}

QLabel* wrapped(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    QLabel* label = ConnectorStyle::label(text, font, colour, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The model must not be null. The order matters: the widgets are built first, then connected, then
// filled, and only then is the model opened.
DraftSheet::DraftSheet(DraftSheetModel* model, MissionStore& store, QWidget* parent)
    : QWidget(parent), m_model(model), m_store(store)
{
    setObjectName(QStringLiteral("DraftSheet"));
    // The sheet owns the model from here on, so m_model stays valid as long as the widgets that
    // use it.
    m_model->setParent(this);
    BlockTitle::apply(this, m_model->title());
    setMinimumSize(kMinimum);
    // Makes the widgets that follow() writes to without a check, such as m_message and m_send, so
    // it has to run before any signal can lead there.
    build();
    connect(m_model, &DraftSheetModel::changed, this, &DraftSheet::follow);
    connect(m_model, &DraftSheetModel::closeRequested, this, &DraftSheet::closed);
    connect(&m_model->attachments(), &ReplyAttachments::filesChanged, this, &DraftSheet::followFiles);
    connect(&m_model->attachments(), &ReplyAttachments::busyChanged, this, &DraftSheet::follow);
    // No signal has come yet, so both passes run once by hand to show the state the model starts
    // with.
    follow();
    followFiles();
    // The first draft is asked for as the sheet opens, unless a reply left unsent opens again.
    m_model->open();
}

// follow() already ran in the constructor, but the sheet was hidden then and focusMessage() gave
// up. If the draft was there before the sheet showed, this is the call that gives it the keyboard.
void DraftSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusMessage();
}

void DraftSheet::focusMessage()
{
    // The message is what one writes: it takes the keyboard as soon as there is one to write,
    // once, so a click elsewhere meanwhile is not undone by a later change.
    if (m_messageFocused || !m_model->draft() || m_model->working() || !isVisible())
        return;
    m_messageFocused = true;
    m_message->setFocus(Qt::OtherFocusReason);
    // Setting the text leaves the caret at the start; writing goes on after the draft's last
    // character.
    m_message->moveCursor(QTextCursor::End);
}

// Puts a heading above content in a new box under m_reply, which must exist by then. The box
// becomes the parent of content, but the caller still has to add the returned box to a layout.
QWidget* DraftSheet::section(const QString& title, QWidget* content)
{
    auto* box = new QWidget(m_reply);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(BlockText::sectionHeading(title, box));
    content->setParent(box);
    column->addWidget(content);
    return box;
}

// Lays out a fixed bar above a scrolling page. On the page the working row, the failure row and
// the reply are separate, so follow() can show each by itself, for instance a failure above a
// draft that is still there. Labels whose text comes from the model start empty and are filled by
// follow().
void DraftSheet::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("DraftBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 12, 8);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    // A push button in a dialog would otherwise become the default and take the first focus, so
    // Return in the sheet would close it.
    m_cancel->setAutoDefault(false);
    // Cancel never stops a redraft or a send under way; their effects reach the store.
    connect(m_cancel, &QPushButton::clicked, this, &DraftSheet::closed);
    barRow->addWidget(m_cancel);
    barRow->addStretch(1);
    barRow->addWidget(BlockTitle::principalItem(this, bar));
    barRow->addStretch(1);
    m_send = new QPushButton(m_model->isText() ? QStringLiteral("Messages") : QStringLiteral("Send"), bar);
    m_send->setObjectName(QStringLiteral("SendButton"));
    m_send->setDefault(false);
    // As with Cancel, Return must not press this button: in the subject field it would send the
    // reply half written.
    m_send->setAutoDefault(false);
    m_send->setFont(Theme::font(14, true));
    // A text leaves through the sheet, which hands it over and closes at once. Mail is sent by the
    // model, and the sheet stays open until closeRequested() arrives.
    if (m_model->isText())
        connect(m_send, &QPushButton::clicked, this, &DraftSheet::handToMessages);
    else
        connect(m_send, &QPushButton::clicked, m_model, &DraftSheetModel::requestSend);
    barRow->addWidget(m_send);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    m_form = new QVBoxLayout(page);
    m_form->setContentsMargins(16, 8, 16, 16);
    m_form->setSpacing(14);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    m_workingRow = ConnectorStyle::row(page, "WorkingRow");
    auto* working = new QHBoxLayout(m_workingRow);
    working->setContentsMargins(10, 8, 10, 8);
    working->setSpacing(10);
    auto* spinner = new BusySpinner(16, m_workingRow);
    spinner->setColor(ConnectorStyle::dim());
    working->addWidget(spinner);
    m_workingText = ConnectorStyle::label(QString(), Theme::font(13), ConnectorStyle::dim(), m_workingRow);
    working->addWidget(m_workingText, 1);
    m_form->addWidget(m_workingRow);

    m_failureRow = panel(page, "FailureRow");
    m_failure = wrapped(QString(), Theme::font(12), Theme::warningText(Theme::current()), m_failureRow);
    m_failure->setObjectName(QStringLiteral("Failure"));
    m_failureRow->layout()->addWidget(m_failure);
    m_form->addWidget(m_failureRow);

    // Everything that needs a draft sits in this one widget, so a single setVisible() in follow()
    // hides it all until there is a draft.
    m_reply = new QWidget(page);
    auto* reply = new QVBoxLayout(m_reply);
    reply->setContentsMargins(0, 0, 0, 0);
    reply->setSpacing(14);
    m_form->addWidget(m_reply);
    m_form->addStretch(1);

    if (m_model->isText()) {
        QWidget* to = panel(nullptr, "ToRow");
        m_textTo = wrapped(QString(), Theme::font(13), ConnectorStyle::dim(), to);
        m_textTo->setObjectName(QStringLiteral("TextTo"));
        to->layout()->addWidget(m_textTo);
        reply->addWidget(section(QStringLiteral("To"), to));
    } else {
        QWidget* from = panel(nullptr, "FromRow");
        m_from = new QComboBox(from);
        m_from->setObjectName(QStringLiteral("FromPicker"));
        m_from->setAccessibleName(QStringLiteral("From"));
        // Each item shows the account's label and carries its id as data. The pick below and
        // findData() in follow() both go by the id, so the label can change without breaking
        // either.
        for (const DraftSheetModel::Account& account : DraftSheetModel::accounts())
            m_from->addItem(account.label, account.id);
        // activated() fires for the user's choice only, so the setCurrentIndex() in follow() does
        // not come back here as a new pick.
        connect(m_from, &QComboBox::activated, this,
                [this](int index) { m_model->setFrom(m_from->itemData(index).toString()); });
        from->layout()->addWidget(m_from);
        reply->addWidget(section(QStringLiteral("From"), from));

        QWidget* to = panel(nullptr, "ToRow");
        m_to = new QLineEdit(to);
        m_to->setObjectName(QStringLiteral("ToField"));
        m_to->setPlaceholderText(QStringLiteral("address"));
        m_to->setAccessibleName(QStringLiteral("To"));
        // textEdited() stays silent on setText(), unlike textChanged(), so what follow() writes is
        // not reported to the model as typing. The subject and note fields rely on the same.
        connect(m_to, &QLineEdit::textEdited, m_model, &DraftSheetModel::setTo);
        to->layout()->addWidget(m_to);
        // The warning has a widget of its own inside the panel; while that is hidden, the layout
        // keeps neither room nor spacing for it under the address.
        m_warningRow = new QWidget(to);
        auto* warning = new QVBoxLayout(m_warningRow);
        warning->setContentsMargins(0, 0, 0, 0);
        m_warning = wrapped(QString(), Theme::font(11), Theme::warningText(Theme::current()), m_warningRow);
        m_warning->setObjectName(QStringLiteral("Warning"));
        warning->addWidget(m_warning);
        to->layout()->addWidget(m_warningRow);
        reply->addWidget(section(QStringLiteral("To"), to));

        QWidget* subject = panel(nullptr, "SubjectRow");
        m_subject = new QLineEdit(subject);
        m_subject->setObjectName(QStringLiteral("SubjectField"));
        m_subject->setPlaceholderText(QStringLiteral("subject"));
        m_subject->setAccessibleName(QStringLiteral("Subject"));
        connect(m_subject, &QLineEdit::textEdited, m_model, &DraftSheetModel::setSubject);
        subject->layout()->addWidget(m_subject);
        reply->addWidget(section(QStringLiteral("Subject"), subject));

        auto* files = new QWidget;
        auto* filesColumn = new QVBoxLayout(files);
        filesColumn->setContentsMargins(0, 0, 0, 0);
        filesColumn->setSpacing(1);
        // Holds nothing but the file rows, so followFiles() can empty its layout without touching
        // the buttons and the note below it.
        m_fileRows = new QWidget(files);
        auto* rows = new QVBoxLayout(m_fileRows);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(1);
        filesColumn->addWidget(m_fileRows);
        QWidget* buttons = ConnectorStyle::row(files, "AttachButtons");
        auto* buttonRow = new QHBoxLayout(buttons);
        buttonRow->setContentsMargins(6, 4, 10, 4);
        buttonRow->setSpacing(18);
        m_addFile = MailStyle::textButton(QStringLiteral("Add file"), Theme::font(13), buttons);
        m_addFile->setObjectName(QStringLiteral("AddFile"));
        m_addFile->setIcon(Symbols::icon(QStringLiteral("doc.badge.plus"), Theme::tint()));
        m_addFile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Both buttons just ask the model. Rows appear later, when filesChanged() from the
        // attachments runs followFiles().
        connect(m_addFile, &QToolButton::clicked, m_model, &DraftSheetModel::addFiles);
        m_addPhoto = MailStyle::textButton(QStringLiteral("Add photo"), Theme::font(13), buttons);
        m_addPhoto->setObjectName(QStringLiteral("AddPhoto"));
        m_addPhoto->setIcon(Symbols::icon(QStringLiteral("photo.badge.plus"), Theme::tint()));
        m_addPhoto->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(m_addPhoto, &QToolButton::clicked, m_model, &DraftSheetModel::addPhotos);
        buttonRow->addWidget(m_addFile);
        buttonRow->addWidget(m_addPhoto);
        buttonRow->addStretch(1);
        filesColumn->addWidget(buttons);
        m_onThread = wrapped(QString(), Theme::font(11), Theme::secondaryColor(), files);
        m_onThread->setObjectName(QStringLiteral("OnThread"));
        m_onThread->setContentsMargins(10, 4, 10, 0);
        filesColumn->addWidget(m_onThread);
        reply->addWidget(section(QStringLiteral("Attachments"), files));
    }

    QWidget* message = panel(nullptr, "MessageRow");
    m_message = new QPlainTextEdit(message);
    m_message->setObjectName(QStringLiteral("MessageField"));
    m_message->setAccessibleName(QStringLiteral("Message"));
    m_message->setMinimumHeight(200);
    m_message->setFont(Theme::font(14));
    m_message->setFrameShape(QFrame::NoFrame);
    m_message->viewport()->setAutoFillBackground(false);
    // follow() casts graphicsEffect() back to this type to dim the field, so the effect has to be
    // set here and must stay of this type. The field owns it.
    m_message->setGraphicsEffect(new QGraphicsOpacityEffect(m_message));
    // A plain text edit has no textEdited(), so this also fires when follow() sets the text. The
    // model then gets its own message back; should it answer with changed(), the nested follow()
    // finds both texts equal and sets nothing.
    connect(m_message, &QPlainTextEdit::textChanged, this,
            [this] { m_model->setMessage(m_message->toPlainText()); });
    message->layout()->addWidget(m_message);
    reply->addWidget(section(QStringLiteral("Message"), message));

    // Given its parent here because it has no heading and so does not pass through section().
    QWidget* redraft = panel(m_reply, "RedraftRow");
    m_guide = new QLineEdit(redraft);
    m_guide->setObjectName(QStringLiteral("NoteField"));
    m_guide->setAccessibleName(QStringLiteral("Note"));
    m_guide->setPlaceholderText(QStringLiteral("Try again with a note, e.g. shorter, say yes"));
    connect(m_guide, &QLineEdit::textEdited, m_model, &DraftSheetModel::setGuide);
    redraft->layout()->addWidget(m_guide);
    m_redraft = new QPushButton(redraft);
    m_redraft->setObjectName(QStringLiteral("RedraftButton"));
    // Return in the note field above must not start a redraft by way of a default button.
    m_redraft->setAutoDefault(false);
    connect(m_redraft, &QPushButton::clicked, m_model, &DraftSheetModel::redraft);
    redraft->layout()->addWidget(m_redraft);
    reply->addWidget(redraft);
    m_caption = wrapped(QString(), Theme::font(10), Theme::secondaryColor(), m_reply);
    m_caption->setObjectName(QStringLiteral("Caption"));
    m_caption->setContentsMargins(2, 0, 2, 0);
    reply->addWidget(m_caption);
}

// Copies the model's state into the widgets. It runs in full on every changed() and when the
// attachments' busy state changes, so each step must do no harm when repeated. While the model
// works, an existing draft stays on show, dimmed and locked.
void DraftSheet::follow()
{
    const DraftSheetModel& m = *m_model;
    const bool working = m.working();
    m_workingRow->setVisible(working);
    m_workingText->setText(m.workingText());
    m_failureRow->setVisible(m.failure().has_value());
    m_failure->setText(m.failure().value_or(QString()));
    m_reply->setVisible(m.draft().has_value());
    m_send->setEnabled(m.isText() ? m.canOpenMessages() : m.canSend());

    if (m_textTo)
        m_textTo->setText(m.textRecipient());
    if (m_from) {
        // An id that is not in the list gives -1, and setting that index clears the picker instead
        // of leaving another account on show.
        const int index = m_from->findData(m.pickedAccount());
        if (m_from->currentIndex() != index)
            m_from->setCurrentIndex(index);
        m_from->setEnabled(!working);
    }
    // Fields change only when the model's text differs from what shows, so typing stays put.
    if (m_to && m_to->text() != m.to())
        m_to->setText(m.to());
    if (m_warningRow) {
        m_warningRow->setVisible(m.warning().has_value());
        m_warning->setText(m.warning().value_or(QString()));
    }
    if (m_subject && m_subject->text() != m.subject())
        m_subject->setText(m.subject());
    // setPlainText() would throw away the caret, the selection and the undo history. After the
    // user types "Hi", textChanged() has already put "Hi" into the model, so the texts match and
    // the field is left alone.
    if (m_message->toPlainText() != m.message())
        m_message->setPlainText(m.message());
    // Locked during the work, since a new draft replaces the whole text and would take anything
    // typed meanwhile with it.
    m_message->setReadOnly(working);
    m_message->setEnabled(!working);
    static_cast<QGraphicsOpacityEffect*>(m_message->graphicsEffect())->setOpacity(working ? 0.4 : 1.0);
    if (m_guide->text() != m.guide())
        m_guide->setText(m.guide());
    m_redraft->setEnabled(!working);
    m_redraft->setText(m.redrafting() ? QStringLiteral("Redrafting on the home base\u2026")
                                      : QStringLiteral("Redraft"));
    m_caption->setText(m.caption());
    // The photo button and the thread note are made together with this one, so one test stands for
    // all three.
    if (m_addFile) {
        m_addFile->setEnabled(!working);
        m_addPhoto->setEnabled(!working);
        m_onThread->setVisible(m.onThread().has_value());
        m_onThread->setText(m.onThread().value_or(QString()));
    }
    // Comes last, when the text is in and the field is enabled again: setFocus() does nothing on a
    // disabled widget, and text set afterwards would move the caret.
    focusMessage();
}

// Drops all rows and makes them anew from the model's list, so the rows keep the list's order and
// none has to be matched to a file.
void DraftSheet::followFiles()
{
    // A text reply has no attachments section.
    if (!m_fileRows)
        return;
    auto* rows = static_cast<QVBoxLayout*>(m_fileRows->layout());
    // Takes the first item until none is left. A rising index would skip rows: with A, B and C,
    // taking 0 and then 1 removes A and C and leaves B.
    while (QLayoutItem* item = rows->takeAt(0)) {
        // Deleted later because this can run inside the clicked() of a row's own remove button:
        // removeFile() changes the list, filesChanged() leads here, and an immediate delete would
        // destroy the button while it is still emitting.
        if (QWidget* w = item->widget())
            w->deleteLater();
        // The item is apart from its widget, and takeAt() leaves it to the caller to delete.
        delete item;
    }
    for (const ReplyAttachments::ReplyFile& file : m_model->attachments().files()) {
        QWidget* row = ConnectorStyle::row(m_fileRows, "FileRow");
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 6, 6);
        auto* clip = new QLabel(row);
        clip->setPixmap(Symbols::icon(QStringLiteral("paperclip"), ConnectorStyle::dim()).pixmap(14, 14));
        line->addWidget(clip);
        QLabel* name = ConnectorStyle::label(QString(), Theme::font(13), Theme::foreground(), row);
        name->setObjectName(QStringLiteral("FileName"));
        name->setMinimumWidth(60);
        // Ignored keeps the name's own width out of the layout's sums, so a long name cannot push
        // the size and the remove button out of the row; the minimum above still holds.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // One line, shortened in the middle.
        name->setText(name->fontMetrics().elidedText(file.name, Qt::ElideMiddle, 360));
        name->setToolTip(QString());
        line->addWidget(name, 1);
        QLabel* size = ConnectorStyle::label(ReplyAttachments::sizeText(file.data.size()), Theme::font(11),
                                             Theme::secondaryColor(), row);
        size->setObjectName(QStringLiteral("FileSize"));
        line->addWidget(size);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("RemoveFile"));
        remove->setIcon(clearButtonIcon());
        remove->setAutoRaise(true);
        // Uses the full name, as the label may show a shortened one, so a screen reader can tell
        // the buttons apart.
        remove->setAccessibleName(QStringLiteral("Remove ") + file.name);
        // The id is copied because `file` is a loop reference that does not last until the click.
        connect(remove, &QToolButton::clicked, m_model,
                [model = m_model, id = file.id] { model->attachments().removeFile(id); });
        line->addWidget(remove);
        rows->addWidget(row);
    }
}

// Hands over while the model still has its address, then tells the model, then closes. closed()
// comes last because its receiver may discard the sheet, and the model goes with it.
void DraftSheet::handToMessages()
{
    // Asks again what follow() asked when it enabled the button, in case the model has changed
    // since.
    if (!m_model->canOpenMessages())
        return;
    MessagesHandOff::hand(m_model->messagesAddress(), m_store);
    m_model->handedToMessages();
    Q_EMIT closed();
}
