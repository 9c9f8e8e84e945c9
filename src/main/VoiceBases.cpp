#include "main/VoiceBases.h"

#include "core/CloudPrefs.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

const QString kKey = QStringLiteral("voiceBases");

QSet<QString> storedSet()
{
    const QVariant value = CloudPrefs::value(kKey);
    const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
    QSet<QString> out;
    for (const QString& id : text.split(u',', Qt::SkipEmptyParts))
        out.insert(id);
    return out;
}

} // namespace

void setVoiceEnabled(bool enabled, const QString& baseId)
{
    QSet<QString> set = storedSet();
    if (enabled)
        set.insert(baseId);
    else
        set.remove(baseId);
    QStringList sorted(set.cbegin(), set.cend());
    std::sort(sorted.begin(), sorted.end());
    CloudPrefs::set(sorted.join(u','), kKey);
}

bool voiceEnabled(const QString& baseId)
{
    return storedSet().contains(baseId);
}
