#include "platform/TerminalLinks.h"

#include "platform/TerminalEngine.h"

#include <QList>
#include <QRegularExpression>

namespace {

const QRegularExpression& linkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:[A-Za-z][A-Za-z0-9+.\-]*://|mailto:)[^\s<>"'`]+)"));
    return pattern;
}

// Sentence punctuation after an address, and a closing bracket it never opened, are not part of it.
QString trimLink(QString link)
{
    while (!link.isEmpty()) {
        const QChar last = link.back();
        if (QStringLiteral(".,;:!?").contains(last)) {
            link.chop(1);
            continue;
        }
        const QString closers = QStringLiteral(")]}");
        const QString openers = QStringLiteral("([{");
        const qsizetype kind = closers.indexOf(last);
        if (kind >= 0 && link.count(closers[kind]) > link.count(openers[kind])) {
            link.chop(1);
            continue;
        }
        break;
    }
    return link;
}

} // namespace

std::optional<QString> terminalLinkAt(const TerminalEngine& engine, int row, int col)
{
    // The row's text, and the column each character came from.
    QString text;
    QList<int> columns;
    for (int c = 0; c < engine.cols(); ++c) {
        const TerminalCell cell = engine.cell(row, c);
        if (cell.width == 0)
            continue;
        const QString part = cell.text.isEmpty() ? QStringLiteral(" ") : cell.text;
        text += part;
        for (qsizetype i = 0; i < part.size(); ++i)
            columns.append(c);
    }
    QRegularExpressionMatchIterator it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString link = trimLink(match.captured());
        const qsizetype begin = match.capturedStart();
        const qsizetype endIndex = begin + link.size() - 1;
        if (link.isEmpty() || endIndex >= columns.size())
            continue;
        if (col >= columns[begin] && col <= columns[endIndex])
            return link;
    }
    return std::nullopt;
}
