#include "platform/HostAddress.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include <optional>

namespace {

// The text as the C library's parsers take it: ASCII without a NUL, or nothing.
std::optional<QByteArray> ascii(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() == 0 || c.unicode() > 0x7f)
            return std::nullopt;
        out.append(char(c.unicode()));
    }
    return out;
}

bool isZone(QStringView zone)
{
    if (zone.isEmpty())
        return false;
    for (QChar c : zone) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'.' || u == u'_' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<in6_addr> ipv6(QStringView text)
{
    const qsizetype percent = text.indexOf(u'%');
    if (percent >= 0 && !isZone(text.mid(percent + 1)))
        return std::nullopt;
    const std::optional<QByteArray> bytes = ascii(percent >= 0 ? text.left(percent) : text);
    in6_addr address = {};
    if (!bytes || ::inet_pton(AF_INET6, bytes->constData(), &address) != 1)
        return std::nullopt;
    return address;
}

bool isIpv4Loopback(in_addr address)
{
    return (ntohl(address.s_addr) >> 24) == 127;
}

} // namespace

namespace HostAddress {

bool isIpv6(QStringView text)
{
    return ipv6(text.trimmed()).has_value();
}

bool isLoopback(QStringView text)
{
    text = text.trimmed();
    if (const std::optional<in6_addr> v6 = ipv6(text)) {
        if (IN6_IS_ADDR_LOOPBACK(&*v6))
            return true;
        if (!IN6_IS_ADDR_V4MAPPED(&*v6))
            return false;
        in_addr v4 = {};
        std::memcpy(&v4.s_addr, v6->s6_addr + 12, 4);
        return isIpv4Loopback(v4);
    }
    const std::optional<QByteArray> bytes = ascii(text);
    in_addr v4 = {};
    return bytes && ::inet_aton(bytes->constData(), &v4) != 0 && isIpv4Loopback(v4);
}

} // namespace HostAddress
