#include "mission/mail/DraftSheetModel.h"

#include "mission/MissionMail.h"
#include "mission/mail/MailRules.h"
#include "mission/mail/MailSettings.h"
#include "mission/mail/MessagesAddress.h"
#include "mission/mail/ReplyAttachments.h"
#include "ui/DialogFacade.h"

#include <QPointer>
#include <QStandardPaths>

namespace {

const QString kTextScript = QStringLiteral("brain-imessage-reply");

// Spaces and tabs off both ends; line breaks stay.
QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text.at(from) == u' ' || text.at(from) == u'\t'))
        ++from;
    while (to > from && (text.at(to - 1) == u' ' || text.at(to - 1) == u'\t'))
        --to;
    return text.mid(from, to - from);
}

} // namespace

DraftSheetModel::DraftSheetModel(const Mission::Chip& chip, MissionMail& mail, QObject* parent)
    : QObject(parent), m_chip(chip), m_mail(mail), m_attachments(new ReplyAttachments(this))
{
    connect(m_attachments, &ReplyAttachments::refused, this,
            [this](const QString& sentence) { setFailure(sentence); });
    connect(m_attachments, &ReplyAttachments::filesChanged, this, &DraftSheetModel::changed);
    connect(this, &DraftSheetModel::changed, this, &DraftSheetModel::keepUnsent);
}

void DraftSheetModel::open()
{
    const std::optional<MissionMail::UnsentReply> kept = m_mail.unsentReply(m_chip);
    if (!kept) {
        load(QString());
        return;
    }
    m_reopened = true;
    m_draft = kept->draft;
    m_to = kept->to;
    m_subject = kept->subject;
    m_message = kept->message;
    m_guide = kept->guide;
    m_from = kept->from;
    for (const ReplyAttachments::ReplyFile& file : kept->files)
        m_attachments->attach(file);
    m_working = false;
    m_redrafting = false;
    Q_EMIT changed();
}

void DraftSheetModel::keepUnsent()
{
    if (!m_draft || m_sent)
        return;
    const bool edited = m_to != m_draft->to || m_subject != m_draft->subject || m_message != m_draft->body ||
                        !m_guide.isEmpty() || !m_attachments->files().isEmpty();
    if (!edited) {
        m_mail.forgetUnsentReply(m_chip);
        return;
    }
    m_mail.keepUnsentReply(m_chip,
                           {*m_draft, m_to, m_subject, m_message, m_guide, m_from, m_attachments->files()});
}

DraftSheetModel::~DraftSheetModel() = default;

bool DraftSheetModel::isText() const
{
    return m_chip.script == kTextScript;
}

QString DraftSheetModel::title() const
{
    return isText() ? QStringLiteral("Reply by text") : QStringLiteral("Reply by email");
}

QString DraftSheetModel::workingText() const
{
    return m_draft ? QStringLiteral("Working\u2026")
                   : QStringLiteral("Claude is drafting on the home base\u2026");
}

void DraftSheetModel::setTo(const QString& to)
{
    if (to == m_to)
        return;
    m_to = to;
    Q_EMIT changed();
}

void DraftSheetModel::setSubject(const QString& subject)
{
    if (subject == m_subject)
        return;
    m_subject = subject;
    Q_EMIT changed();
}

void DraftSheetModel::setMessage(const QString& message)
{
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT changed();
}

void DraftSheetModel::setGuide(const QString& guide)
{
    if (guide == m_guide)
        return;
    m_guide = guide;
    Q_EMIT changed();
}

QList<DraftSheetModel::Account> DraftSheetModel::accounts()
{
    QList<Account> out;
    for (const MailSettings::Account& a : MailSettings::accounts())
        out.append({a.id, a.address.isEmpty() ? a.title : a.address});
    return out;
}

void DraftSheetModel::setFrom(const QString& id)
{
    // Picking the entry that already shows (Gmail for a base's own account name) changes nothing.
    if (id == m_from || (!m_from.isEmpty() && id == pickedAccount()))
        return;
    m_message = MailRules::applySignOff(m_message, id == MailSettings::domainAccount());
    m_from = id;
    Q_EMIT changed();
}

QString DraftSheetModel::textRecipient() const
{
    if (m_draft && m_draft->handle)
        return *m_draft->handle;
    return m_to;
}

std::optional<QString> DraftSheetModel::warning() const
{
    if (!m_draft || !m_draft->warning || m_draft->warning->isEmpty())
        return std::nullopt;
    return m_draft->warning;
}

std::optional<QString> DraftSheetModel::onThread() const
{
    if (!m_draft || !m_draft->attachments || m_draft->attachments->isEmpty())
        return std::nullopt;
    return QStringLiteral("On the thread: ") + QStringList(*m_draft->attachments).join(QStringLiteral(", "));
}

QString DraftSheetModel::pickedAccount() const
{
    // The base names its own accounts ("personal" among them); any id that is not one of ours
    // sends from the Gmail address, as the address lookup has it.
    const QList<MailSettings::Account> known = MailSettings::accounts();
    for (const MailSettings::Account& a : known) {
        if (a.id == m_from)
            return a.id;
    }
    return known.first().id;
}

QString DraftSheetModel::sender() const
{
    const QString id = pickedAccount();
    for (const Account& a : accounts()) {
        if (a.id == id)
            return a.label;
    }
    return id;
}

QString DraftSheetModel::caption() const
{
    if (isText())
        return QStringLiteral("Messages opens with this filled in; you click send there.");
    if (m_from == MailSettings::domainAccount())
        return QStringLiteral("Send goes out from ") + sender() +
               QStringLiteral(" with your Kestrow footer. Separate addresses with commas.");
    return QStringLiteral("Send goes out from ") + sender() + QLatin1Char('.');
}

void DraftSheetModel::load(const QString& guide)
{
    m_working = true;
    m_redrafting = true;
    m_failure.reset();
    Q_EMIT changed();
    const QString kestrow = MailSettings::domainAccount();
    const QString from = m_from.isEmpty()    ? QString()
                         : m_from == kestrow ? kestrow
                                             : QStringLiteral("personal");
    m_mail.draft(m_chip, guide, from, [self = QPointer(this)](const MissionMail::Outcome<MissionDraft>& got) {
        // A sheet closed meanwhile drops the answer.
        if (!self)
            return;
        if (!got.ok()) {
            self->m_failure = got.error.text;
            self->m_working = false;
            self->m_redrafting = false;
            Q_EMIT self->changed();
            return;
        }
        const MissionDraft& draft = *got.value;
        self->m_draft = draft;
        // The Mac's account wins unless the user chose between the two personal accounts.
        const QString kestrow = MailSettings::domainAccount();
        if (self->m_from.isEmpty() || ((self->m_from == kestrow) != (draft.account == kestrow)))
            self->m_from = draft.account;
        self->m_to = draft.to;
        self->m_subject = draft.subject;
        self->m_message = draft.body;
        self->m_working = false;
        self->m_redrafting = false;
        Q_EMIT self->changed();
    });
}

void DraftSheetModel::addFiles()
{
    if (m_working)
        return;
    DialogFacade::shared().chooseFiles(
        {QStringLiteral("Add file"), QString(), false}, this,
        [this](const QStringList& files) { m_attachments->importFiles(files); });
}

void DraftSheetModel::addPhotos()
{
    if (m_working)
        return;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    DialogFacade::shared().chooseFiles(
        {QStringLiteral("Add photo"), pictures, true}, this,
        [this](const QStringList& files) { m_attachments->importPhotos(files); });
}

bool DraftSheetModel::canSend() const
{
    // Emptiness as typed: a To of spaces still lets the Mac decide.
    return m_draft && !m_working && !m_message.isEmpty() && !m_to.isEmpty();
}

bool DraftSheetModel::canOpenMessages() const
{
    return m_draft && !m_working && !m_message.isEmpty();
}

QString DraftSheetModel::confirmTitle() const
{
    const qsizetype n = m_attachments->files().size();
    if (n == 0)
        return QStringLiteral("Send to ") + m_to + QLatin1Char('?');
    return QStringLiteral("Send to ") + m_to + QStringLiteral(" with ") + QString::number(n) +
           (n == 1 ? QStringLiteral(" file?") : QStringLiteral(" files?"));
}

void DraftSheetModel::requestSend()
{
    if (!canSend())
        return;
    DialogFacade::Alert alert{confirmTitle(),
                              QString(),
                              {{QStringLiteral("Send"), DialogFacade::Role::normal},
                               {QStringLiteral("Cancel"), DialogFacade::Role::cancel}}};
    DialogFacade::shared().showAlert(alert, this, [this](int index) {
        if (index == 0)
            send();
    });
}

void DraftSheetModel::send()
{
    if (!m_draft)
        return;
    m_working = true;
    m_failure.reset();
    Q_EMIT changed();
    const QString account = m_from.isEmpty() ? m_draft->account : m_from;
    m_mail.sendMail(*m_draft, account, trimBlanks(m_to), m_subject, m_message, m_chip.text,
                    m_attachments->files(),
                    [self = QPointer(this), mail = &m_mail,
                     chip = m_chip](const std::optional<MissionMail::DraftError>& error) {
                        // Sent, even after the sheet closed: nothing is left to open again.
                        if (!error)
                            mail->forgetUnsentReply(chip);
                        if (!self)
                            return;
                        self->m_working = false;
                        self->m_sent = !error;
                        if (error)
                            self->m_failure = error->text;
                        Q_EMIT self->changed();
                        // Everything stays as typed after a failure, so the user can send again.
                        if (self && !error)
                            Q_EMIT self->closeRequested();
                    });
}

void DraftSheetModel::handedToMessages()
{
    m_sent = true;
    m_mail.forgetUnsentReply(m_chip);
}

MessagesAddress DraftSheetModel::messagesAddress() const
{
    return MessagesAddress::of(m_draft, m_message);
}

void DraftSheetModel::setFailure(const std::optional<QString>& failure)
{
    // The same sentence again leaves the row as it shows.
    if (failure == m_failure)
        return;
    m_failure = failure;
    Q_EMIT changed();
}
