#include "phone/VaultSearch.h"

#include "phone/VaultLayout.h"
#include "phone/VaultMarkdown.h"
#include "phone/VaultScan.h"
#include "phone/VaultText.h"

#include <QSet>

#include <algorithm>

QList<Mission::SearchHit> VaultSearch::search(const QString& vault, const VaultLayout& layout,
                                              const QString& query)
{
    static const QRegularExpression blanks = VaultText::pattern(QStringLiteral("\\s+"));
    const QStringList words = query.toLower().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};

    // Matching needs only the listing: bodies play no part, evicted notes match by name.
    QList<VaultFile> matches;
    QSet<QString> seen;
    QStringList walked;
    for (const QString& folder : layout.folders()) {
        // Two roles may name one folder (or one inside another): each note is a match once.
        if (walked.contains(folder))
            continue;
        walked.append(folder);
        QList<VaultFile> files;
        VaultScan::scan(folder, vault, files);
        for (VaultFile& file : files) {
            if (seen.contains(file.rel) || VaultScan::systemNotes().contains(file.rel))
                continue;
            const QString name = file.name.toLower();
            if (std::all_of(words.cbegin(), words.cend(),
                            [&name](const QString& w) { return name.contains(w); })) {
                seen.insert(file.rel);
                matches.append(std::move(file));
            }
        }
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const VaultFile& a, const VaultFile& b) { return a.mtime > b.mtime; });
    VaultScan::fetch(matches.mid(0, 12));

    QList<Mission::SearchHit> hits;
    for (const VaultFile& file : std::as_const(matches)) {
        if (hits.size() == 5)
            break;
        const std::optional<QString> text = VaultScan::read(vault, file);
        if (!text || VaultMarkdown::isPrivate(*text))
            continue;
        hits.append({file.rel, file.name, 1.0, QStringLiteral("title"), VaultMarkdown::summary(*text, 240)});
    }
    return hits;
}
