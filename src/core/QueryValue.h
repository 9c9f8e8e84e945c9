#pragma once

#include <QString>

// A value put into a URL's query: percent-encoded as a URL query item is (letters, digits,
// "-._~!$'()*,;:@/?" stay as they are), and "+", "&", "=" and "#" encoded as well, so that no value
// can end its item, start another, or turn into a blank.
//
//     QueryValue::encode("relay.example:8443")  -> "relay.example:8443"
//     QueryValue::encode("a+b&c=d #e")          -> "a%2Bb%26c%3Dd%20%23e"
namespace QueryValue {
QString encode(const QString& value);
} // namespace QueryValue
