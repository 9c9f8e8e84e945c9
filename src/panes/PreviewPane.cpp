/*
 * Decides what the preview area shows, from two inputs: the address turned into a URL, and whether
 * the chat's base renders pages itself. shown() starts both, setting the URL and then asking the
 * base through checkBrowser(); before that, setAddress() and setBase() only store their values.
 * setUrl() and setViaBase() compare page() before and after their change and emit pageChanged()
 * only when it differs. The remembered addresses are separate from this state and live in the
 * key-value store.
 */
#include "panes/PreviewPane.h"

#include "core/BaseInfo.h"
#include "core/Json.h"
#include "core/LocalBase.h"
#include "main/BaseRequest.h"
#include "panes/WebAddress.h"
#include "platform/KeyValueStore.h"

#include <QHash>

namespace {

constexpr int kOk = 200;

QString addressKey(const QString& baseId)
{
    return QStringLiteral("preview.") + baseId;
}

QString lastKey()
{
    return QStringLiteral("preview.last");
}

// Which bases render pages, by base id: filled from successful answers only, for the life of the
// process, on the main thread.
QHash<QString, bool>& browserCache()
{
    static QHash<QString, bool> cache;
    return cache;
}

} // namespace

QString PreviewPane::savedAddress(const QString& baseId, const std::optional<QString>& host)
{
    const KeyValueStore& store = KeyValueStore::standard();
    if (const std::optional<QString> kept = store.string(addressKey(baseId)); kept && !kept->isEmpty())
        return *kept;
    if (const std::optional<QString> last = store.string(lastKey()); last && !last->isEmpty())
        return *last;
    // With nothing remembered, a host of studio gives plain http to studio on port 4321.
    if (host && !host->isEmpty())
        return QStringLiteral("http://") + *host + QStringLiteral(":4321");
    return {};
}

void PreviewPane::saveAddress(const QString& address, const QString& baseId)
{
    KeyValueStore& store = KeyValueStore::standard();
    store.setValue(addressKey(baseId), address);
    store.setValue(lastKey(), address);
}

void PreviewPane::clearBrowserCache()
{
    browserCache().clear();
}

PreviewPane::PreviewPane(const QString& address, const std::optional<HomeBase>& base, QObject* parent)
    : QObject(parent), m_address(address), m_base(base)
{}

PreviewPane::~PreviewPane() = default;

std::optional<QString> PreviewPane::baseName() const
{
    if (!m_base)
        return std::nullopt;
    return m_base->name;
}

PreviewPane::Page PreviewPane::page() const
{
    if (!m_url)
        return Page::prompt;
    // The local base needs no question, so it never shows the checking page, even while m_viaBase
    // is unset.
    const bool remoteBase = m_base && m_base->id != LocalBase::macId();
    if (!m_viaBase && remoteBase)
        return Page::checking;
    if (m_viaBase.value_or(false) && m_base)
        return Page::remote;
    return Page::local;
}

void PreviewPane::shown()
{
    // Show events can repeat, and a second run would put m_address over whatever the user has
    // typed since.
    if (m_shown)
        return;
    m_shown = true;
    m_field = m_address;
    Q_EMIT fieldChanged(m_field);
    // With a remote base and no answer yet this leads to the checking page, so the address isn't
    // loaded from this machine first.
    setUrl(webURL(m_address));
    checkBrowser();
}

void PreviewPane::setAddress(const QString& address)
{
    if (address == m_address)
        return;
    m_address = address;
    if (!m_shown || address == m_field)
        return;
    m_field = address;
    Q_EMIT fieldChanged(m_field);
    setFailed(std::nullopt);
    setUrl(webURL(address));
}

void PreviewPane::setReloadTick(int tick)
{
    if (tick == m_reloadTick)
        return;
    m_reloadTick = tick;
    Q_EMIT reloadTickChanged(effectiveReloadTick());
}

void PreviewPane::setBase(const std::optional<HomeBase>& base)
{
    const std::optional<QString> oldId = m_base ? std::optional(m_base->id) : std::nullopt;
    const std::optional<QString> newId = base ? std::optional(base->id) : std::nullopt;
    m_base = base;
    // With the same id, say after a rename, the answer about the browser still holds, so listeners
    // are only told to look again.
    if (oldId != newId && m_shown)
        checkBrowser();
    else
        Q_EMIT pageChanged();
}

void PreviewPane::open(bool reload)
{
    if (reload) {
        ++m_manualTick;
        Q_EMIT reloadTickChanged(effectiveReloadTick());
    }
    if (m_address != m_field) {
        // Set before the signal, so an owner that hands the value straight back to setAddress()
        // finds it equal and nothing loops.
        m_address = m_field;
        Q_EMIT addressChanged(m_address);
    }
    setFailed(std::nullopt);
    setUrl(webURL(m_field));
}

void PreviewPane::setUrl(const std::optional<QUrl>& url)
{
    const Page before = page();
    if (url != m_url) {
        m_url = url;
        // Goes out ahead of pageChanged(). Moving from one URL to another emits this signal alone,
        // because page() only asks whether a URL is set.
        Q_EMIT urlChanged();
    }
    if (page() != before)
        Q_EMIT pageChanged();
}

void PreviewPane::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

void PreviewPane::setFailed(const std::optional<QString>& failed)
{
    if (failed == m_failed)
        return;
    m_failed = failed;
    Q_EMIT failedChanged();
}

void PreviewPane::setViaBase(std::optional<bool> viaBase)
{
    const Page before = page();
    m_viaBase = viaBase;
    if (page() != before)
        Q_EMIT pageChanged();
}

void PreviewPane::checkBrowser()
{
    // Dropped first, so that a late answer about the previous base can't set m_viaBase for the new
    // one.
    delete m_check;
    setViaBase(std::nullopt);
    if (!m_base || m_base->id == LocalBase::macId()) {
        setViaBase(false);
        return;
    }
    const HomeBase base = *m_base;
    if (const auto cached = browserCache().constFind(base.id); cached != browserCache().constEnd()) {
        setViaBase(*cached);
        return;
    }
    m_check = new QObject(this);
    BaseRequest request;
    request.path = QStringLiteral("/about");
    request.timeout = kCheckTimeout;
    sendToBase(base, request, m_check, [this, id = base.id](const BaseAnswer& answer) {
        // A check that was called off says nothing about the base: rendering here on its word
        // would load the remote machine's address from this one.
        if (answer.kind == BaseAnswer::Kind::failed && answer.error.code == NetError::Code::cancelled)
            return;
        if (answer.answeredWith(kOk)) {
            if (const std::optional<BaseInfo> info = Json::decode<BaseInfo>(answer.response.body)) {
                browserCache().insert(id, info->features.browser);
                setViaBase(info->features.browser);
                return;
            }
        }
        // No answer, another status or an unreadable body all end in local rendering. Nothing is
        // cached here, so the next check asks the base again.
        setViaBase(false);
    });
}
