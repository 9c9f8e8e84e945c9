#pragma once

#include <QString>

// Vault text written as UTF-8 literals in the tests.
inline QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
