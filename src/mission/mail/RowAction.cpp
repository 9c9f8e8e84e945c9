#include "mission/mail/RowAction.h"

#include "mission/mail/MailRules.h"

namespace {

void addChip(QList<RowAction>& out, const Mission::Row& row, const QString& prefix, const QString& title,
             const QString& symbol, RowAction::Tint tint)
{
    if (const std::optional<Mission::Chip> chip = MailRules::firstChip(row, prefix))
        out.append({RowAction::Kind::chip, title, symbol, tint, chip, {}});
}

RowAction agent(const QString& title)
{
    return {RowAction::Kind::agent, title, QStringLiteral("terminal"), RowAction::Tint::purple, {}, {}};
}

} // namespace

QList<RowAction> RowAction::trailing(const Mission::Row& row)
{
    QList<RowAction> out;
    addChip(out, row, QStringLiteral("archive"), QStringLiteral("Archive"), QStringLiteral("archivebox"),
            Tint::blue);
    addChip(out, row, QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("trash"), Tint::red);
    return out;
}

QList<RowAction> RowAction::leading(const Mission::Row& row)
{
    QList<RowAction> out;
    addChip(out, row, QStringLiteral("respond"), QStringLiteral("Respond"), QStringLiteral("sparkles"),
            Tint::green);
    addChip(out, row, QStringLiteral("triage"), QStringLiteral("Triage"),
            QStringLiteral("tray.and.arrow.down"), Tint::orange);
    addChip(out, row, QStringLiteral("add to calendar"), QStringLiteral("Calendar"),
            QStringLiteral("calendar.badge.plus"), Tint::red);
    out.append(agent(QStringLiteral("Agent")));
    return out;
}

QList<RowAction> RowAction::menu(const Mission::Row& row)
{
    QList<RowAction> out;
    out.append({Kind::read, QStringLiteral("Read"), QStringLiteral("doc.text"), Tint::none, {}, {}});
    for (const Mission::Chip& chip : row.buttons)
        out.append({Kind::chip,
                    MailRules::menuTitle(chip.label),
                    MailRules::chipSymbol(chip.label),
                    Tint::none,
                    chip,
                    {}});
    RowAction send = agent(QStringLiteral("Send to agent"));
    send.tint = Tint::none;
    out.append(send);
    if (const std::optional<QUrl> url = MailRules::openableLink(row))
        out.append({Kind::open,
                    MailRules::openInLabel(row.open->url),
                    QStringLiteral("arrow.up.right.square"),
                    Tint::none,
                    {},
                    *url});
    return out;
}
