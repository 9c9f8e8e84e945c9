#include "core/DeepLink.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

const QLatin1StringView kScheme("tarnvales");

// The link parsed strictly when its scheme is exactly "tarnvales" and its host exactly host, in
// the letter case written.
std::optional<QUrl> linkTo(const QString& text, QLatin1StringView host)
{
    if (!text.startsWith(kScheme + u"://"))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != kScheme)
        return std::nullopt;

    // The host as written: the authority without user info and port.
    QStringView authority = QStringView(text).mid(kScheme.size() + 3);
    for (qsizetype i = 0; i < authority.size(); ++i) {
        if (authority[i] == u'/' || authority[i] == u'?' || authority[i] == u'#') {
            authority = authority.left(i);
            break;
        }
    }
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0 && !authority.endsWith(u']'))
        authority = authority.left(colon);
    if (authority != host)
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QString> screenName(const QString& fromLink)
{
    const std::optional<QUrl> url = linkTo(fromLink, QLatin1StringView("screen"));
    if (!url)
        return std::nullopt;
    const QString name = url->path(QUrl::FullyDecoded).mid(1);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> chatKey(const QString& fromLink)
{
    const std::optional<QUrl> url = linkTo(fromLink, QLatin1StringView("chat"));
    if (!url)
        return std::nullopt;
    // Decoded exactly once: a key may itself hold '%' (a %25 in the link), and a second decoding
    // would turn it into another chat's key.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url->path(QUrl::FullyEncoded).mid(1).toLatin1());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString key = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return key;
}
