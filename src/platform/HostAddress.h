#pragma once

#include <QStringView>

// Numeric addresses read the way the C library reads them, so that checking a host needs no
// network library.
namespace HostAddress {

// Whether text is an IPv6 address ("::1", "fe80::1", "::ffff:10.0.0.1"), optionally with a zone
// ("fe80::1%eth0") of letters, digits, '.', '_' and '-'. No brackets; white space around it is
// left out, as Qt's network library did.
bool isIpv6(QStringView text);

// Whether text is an address of this computer's loopback: IPv4 127.0.0.0/8 (in any form the C
// library takes, "127.1" included), IPv6 "::1", or an IPv4 loopback mapped into IPv6. Names
// ("localhost") are not addresses.
bool isLoopback(QStringView text);

} // namespace HostAddress
