#include "ui/FontHeights.h"

#include "platform/KeyValueStore.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QVariantList>
#include <QVariantMap>

namespace {

// QFont::key() leaves out the families after the first, which decide the face when it is missing.
QString nameOf(const QFont& font)
{
    return font.key() + u'|' + font.families().join(u',');
}

FontHeights::Height measure(const QFont& font)
{
    return {QFontMetricsF(font).height(), QFontMetrics(font).height()};
}

} // namespace

FontHeights::FontHeights(KeyValueStore* store) : m_store(store) {}

FontHeights& FontHeights::shared()
{
    static FontHeights heights;
    return heights;
}

QString FontHeights::key()
{
    return QStringLiteral("fontHeights");
}

KeyValueStore& FontHeights::store() const
{
    return m_store ? *m_store : KeyValueStore::standard();
}

void FontHeights::standInUntil(const std::function<void(std::function<void()>)>& whenOver)
{
    m_remembering = true;
    m_standingIn = true;
    whenOver([this] {
        m_standingIn = false;
        measureStandIns();
    });
}

FontHeights::Height FontHeights::of(const QFont& font)
{
    const QString name = nameOf(font);
    if (const auto found = m_measured.constFind(name); found != m_measured.constEnd())
        return *found;
    if (m_standingIn) {
        const QHash<QString, Height>& known = remembered();
        if (const auto found = known.constFind(name); found != known.constEnd()) {
            m_standIns.insert(name, font);
            return *found;
        }
    }
    const Height height = measure(font);
    m_measured.insert(name, height);
    remember(name, height);
    return height;
}

void FontHeights::whenCorrected(QObject* context, std::function<void()> relayout)
{
    // Once the start-up is over no height stands in, so there is nothing left to correct.
    if (m_standingIn)
        m_correctors.add(context, std::move(relayout));
}

void FontHeights::measureStandIns()
{
    bool corrected = false;
    const QHash<QString, QFont> standIns = std::exchange(m_standIns, {});
    for (auto it = standIns.constBegin(); it != standIns.constEnd(); ++it) {
        if (m_measured.contains(it.key()))
            continue;
        const Height height = measure(*it);
        m_measured.insert(it.key(), height);
        if (remembered().value(it.key()) != height) {
            remember(it.key(), height);
            corrected = true;
        }
    }
    const PendingWork correctors = m_correctors.take();
    if (corrected)
        correctors.run();
}

QHash<QString, FontHeights::Height>& FontHeights::remembered()
{
    if (!m_remembered) {
        m_remembered.emplace();
        const QVariantMap kept = store().value(key()).toMap();
        for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
            // A height that does not read back is measured again, as if never kept.
            const QVariantList pair = it->toList();
            bool exact = false;
            bool whole = false;
            const Height height{pair.value(0).toDouble(&exact), int(pair.value(1).toLongLong(&whole))};
            if (pair.size() == 2 && exact && whole && height.exact > 0 && height.whole > 0)
                m_remembered->insert(it.key(), height);
        }
    }
    return *m_remembered;
}

void FontHeights::remember(const QString& name, Height height)
{
    if (!m_remembering)
        return;
    QHash<QString, Height>& known = remembered();
    if (const auto found = known.constFind(name); found != known.constEnd() && *found == height)
        return;
    known.insert(name, height);
    QVariantMap kept;
    for (auto it = known.constBegin(); it != known.constEnd(); ++it)
        kept.insert(it.key(), QVariantList{it->exact, qint64(it->whole)});
    store().setValue(key(), kept);
}
