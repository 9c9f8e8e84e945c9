#pragma once

#include <QString>

#include <ostream>

// Shows texts as text, not as arrays of 16-bit units, when an expectation fails.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
