#pragma once

#include "mission/Mission.h"

#include <QList>
#include <QString>

struct VaultLayout;

// The vault's search without a home base: note titles that hold every word of the query, newest
// first, private notes left out, at most five hits with an excerpt. Blocks on the disk within the
// caller's budget (any thread but the GUI thread).
class VaultSearch
{
public:
    static QList<Mission::SearchHit> search(const QString& vault, const VaultLayout& layout,
                                            const QString& query);
};
