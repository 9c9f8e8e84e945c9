/*
 * Shows a page rendered by the base as a screenshot, and sends taps, text and back steps to it.
 * The setters for URL, counter, fit and viewport all end in reloadIfKeyChanged(), which calls
 * load() when the combined key is new; nothing loads before the first setViewport(). Actions go
 * through act(), one at a time. Both kinds of answer hand their picture to show(), but a failed
 * load emits failedSet() while a failed action only changes the caption.
 */
#include "panes/RemotePage.h"

#include "core/Json.h"
#include "main/BaseRequest.h"
#include "platform/ImageDecoder.h"
#include "platform/KeyValueStore.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRemoteOk = 200;

QString queryItem(const QString& name, const QString& value)
{
    // The page URL is encoded once more as a value, so its own separators don't split the outer
    // query: a?b=1&c=2 becomes a%3Fb%3D1%26c%3D2. The result is pure ASCII, so Latin-1 loses
    // nothing.
    return name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

std::optional<RemotePage::Reply> RemotePage::Reply::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Reply reply;
    reply.url = r.optString(QLatin1StringView("url"));
    reply.title = r.optString(QLatin1StringView("title"));
    reply.image = r.optString(QLatin1StringView("image"));
    reply.error = r.optString(QLatin1StringView("error"));
    reply.w = r.optInteger(QLatin1StringView("w"));
    reply.h = r.optInteger(QLatin1StringView("h"));
    // Checked once after all the reads; if the reader reports a problem, the whole reply is
    // refused, not just one field.
    if (!r.ok())
        return std::nullopt;
    return reply;
}

RemotePage::RemotePage(const HomeBase& base, const QUrl& url, int reloadTick, qreal barHeight,
                       QObject* parent)
    : QObject(parent), m_base(base), m_url(url), m_reloadTick(reloadTick), m_barHeight(barHeight)
{}

RemotePage::~RemotePage() = default;

QString RemotePage::name() const
{
    return displayName(m_base);
}

bool RemotePage::fit() const
{
    // Read from the store on each call, with no copy in this object. Fitting is the default until
    // a choice is stored.
    return KeyValueStore::standard().boolean(fitKey()).value_or(true);
}

void RemotePage::setFit(bool fit)
{
    if (fit == this->fit())
        return;
    // Must come before the signal and the reload, since both may read the new value back through
    // fit().
    KeyValueStore::standard().setValue(fitKey(), fit);
    Q_EMIT fitChanged(fit);
    reloadIfKeyChanged();
}

void RemotePage::setUrl(const QUrl& url)
{
    m_url = url;
    reloadIfKeyChanged();
}

void RemotePage::setReloadTick(int tick)
{
    m_reloadTick = tick;
    reloadIfKeyChanged();
}

void RemotePage::setViewport(qreal width, qreal height)
{
    m_viewport = QSizeF(width, height);
    reloadIfKeyChanged();
}

qreal RemotePage::shownWidth(qreal viewWidth) const
{
    // Without fit, a 1280 wide page in a 390 wide view is shown at 1280, and in a 1600 wide view
    // it is widened to 1600.
    return fit() ? viewWidth : std::max(viewWidth, m_pageWidth);
}

void RemotePage::reloadIfKeyChanged()
{
    if (!m_viewport)
        return;
    // The width counts in whole points, so going from 390.2 to 390.6 loads nothing. The height is
    // left out: a change of height alone asks for no new screenshot, and the next load uses it.
    const QString key = m_url.toString(QUrl::FullyEncoded) + u'\n' + QString::number(m_reloadTick) + u'\n' +
                        (fit() ? u'1' : u'0') + u'\n' + QString::number(std::trunc(m_viewport->width()));
    if (key == m_loadedKey)
        return;
    // Stored before the answer is known, so a failed load isn't repeated on every resize; a new
    // counter value makes the key differ and tries again.
    m_loadedKey = key;
    load(m_viewport->width(), m_viewport->height() - m_barHeight);
}

void RemotePage::load(qreal width, qreal height)
{
    // A newer load replaces a running one; the old answer is dropped.
    delete m_load;
    Q_EMIT loadingSet(true);
    Q_EMIT failedSet(std::nullopt);
    const int w = fit() ? int(std::trunc(width)) : kDesktopWidth;
    const int h = std::max(int(std::trunc(height)), kMinHeight);
    BaseRequest request;
    request.path = QStringLiteral("/browser/view?") +
                   queryItem(QStringLiteral("url"), m_url.toString(QUrl::FullyEncoded)) + u'&' +
                   queryItem(QStringLiteral("w"), QString::number(w)) + u'&' +
                   queryItem(QStringLiteral("h"), QString::number(h));
    request.timeout = kTimeout;
    request.maxBodyBytes = kMaxReplyBytes;
    m_load = new QObject(this);
    sendToBase(m_base, request, m_load, [this](const BaseAnswer& answer) {
        switch (answer.kind) {
        case BaseAnswer::Kind::noAddress:
            Q_EMIT failedSet(QStringLiteral("Can't reach %1.").arg(name()));
            break;
        case BaseAnswer::Kind::failed:
            // A cancelled request says nothing about the base, so it ends the spinner without a
            // sentence.
            if (answer.error.code != NetError::Code::cancelled)
                Q_EMIT failedSet(QStringLiteral("Can't reach %1. Is its home base running?").arg(name()));
            break;
        case BaseAnswer::Kind::answered: {
            const std::optional<Reply> reply =
                answer.response.truncated ? std::nullopt : Json::decode<Reply>(answer.response.body);
            // show() also returns false for a missing or undecodable image, so status 200 alone
            // isn't success. The break leaves the switch, and loadingSet(false) still follows.
            if (answer.response.status == kRemoteOk && reply && show(*reply))
                break;
            const QString error = reply && reply->error ? *reply->error : QString();
            Q_EMIT failedSet(name() + QStringLiteral(" couldn't load the page. ") + error);
            break;
        }
        }
        Q_EMIT loadingSet(false);
    });
}

void RemotePage::act(const QJsonObject& action)
{
    if (m_acting)
        return;
    // Checked before setActing(true), because no answer would come to reset the flag after this
    // return.
    if (!m_base.url(QStringLiteral("/browser/act")))
        return;
    setActing(true);
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/browser/act");
    request.body = action;
    request.timeout = kTimeout;
    request.maxBodyBytes = kMaxReplyBytes;
    // The context is this object and not m_load, so a page load started meanwhile doesn't drop the
    // action's answer.
    sendToBase(m_base, request, this, [this](const BaseAnswer& answer) {
        if (answer.kind != BaseAnswer::Kind::answered) {
            setCaption(QStringLiteral("Can't reach %1.").arg(name()));
        } else {
            const std::optional<Reply> reply =
                answer.response.truncated ? std::nullopt : Json::decode<Reply>(answer.response.body);
            if (!(answer.response.status == kRemoteOk && reply && show(*reply)))
                setCaption(reply && reply->error ? *reply->error
                                                 : name() + QStringLiteral(" didn't take that."));
        }
        setActing(false);
    });
}

bool RemotePage::show(const Reply& reply)
{
    if (!reply.image)
        return false;
    const QByteArray::FromBase64Result bytes = QByteArray::fromBase64Encoding(
        reply.image->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return false;
    const std::optional<QImage> image = ImageDecoder::decode(bytes.decoded);
    if (!image)
        return false;
    // All checks come before this point, so a refused reply leaves the previous picture, page
    // width and caption in place.
    m_image = *image;
    // A screenshot is taken at twice the page's scale unless the base says otherwise.
    const qreal pointsWide = m_image.width() / m_image.devicePixelRatio();
    // An image 2560 pixels wide with a device pixel ratio of 1 gives a page width of 1280. It is
    // set before imageChanged(), so that listeners calling shownWidth() get the new value.
    m_pageWidth = reply.w ? qreal(*reply.w) : std::trunc(pointsWide / 2);
    QStringList parts;
    for (const std::optional<QString>& part : {reply.title, reply.url}) {
        if (part && !part->isEmpty())
            parts << *part;
    }
    Q_EMIT imageChanged();
    setCaption(parts.join(QStringLiteral(" · ")));
    return true;
}

void RemotePage::tap(qreal x, qreal y, qreal width)
{
    if (m_acting || width <= 0)
        return;
    // Converts view positions to page positions, with one factor for both axes. For a 1280 wide
    // page drawn 640 wide the factor is 2, so a tap at 100, 50 is sent as 200, 100.
    const qreal scale = m_pageWidth / width;
    act(QJsonObject{{QStringLiteral("kind"), QStringLiteral("tap")},
                    {QStringLiteral("x"), x * scale},
                    {QStringLiteral("y"), y * scale}});
}

void RemotePage::send(bool enter)
{
    // Empty text is still sent when enter is set, which presses the key alone.
    if (m_typed.isEmpty() && !enter)
        return;
    // Copied first, because setTyped() empties m_typed.
    const QString text = m_typed;
    setTyped(QString());
    act(QJsonObject{{QStringLiteral("kind"), QStringLiteral("type")},
                    {QStringLiteral("text"), text},
                    {QStringLiteral("enter"), enter}});
}

void RemotePage::goBack()
{
    act(QJsonObject{{QStringLiteral("kind"), QStringLiteral("back")}});
}

void RemotePage::setTyped(const QString& typed)
{
    if (typed == m_typed)
        return;
    m_typed = typed;
    Q_EMIT typedChanged(typed);
}

void RemotePage::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    Q_EMIT captionChanged();
}

void RemotePage::setActing(bool acting)
{
    if (acting == m_acting)
        return;
    m_acting = acting;
    Q_EMIT actingChanged(acting);
}
