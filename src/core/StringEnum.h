#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

// Enumerations whose stored and wire form is the case name. Each one specialises EnumNames with
// its names in declaration order and gets, from this header:
//
//     toString(MessageRole::stdout)            -> "stdout"
//     fromString<MessageRole>(u"stdin")        -> MessageRole::stdin (exact, case-sensitive)
//     allCases<ApprovalMode>()                 -> {ask, auto_}
//     qHash(section, seed)                     -> usable as a QHash/QSet key
template <typename E> struct EnumNames;

template <typename E>
concept StringEnum = requires
{
    EnumNames<E>::names;
};

template <StringEnum E> QString toString(E value)
{
    return QLatin1StringView(EnumNames<E>::names[static_cast<std::size_t>(value)]);
}

template <StringEnum E> std::optional<E> fromString(QStringView text)
{
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == QLatin1StringView(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <StringEnum E> QList<E> allCases()
{
    QList<E> out;
    out.reserve(qsizetype(EnumNames<E>::names.size()));
    for (std::size_t i = 0; i < EnumNames<E>::names.size(); ++i)
        out.append(static_cast<E>(i));
    return out;
}

// Hashing by the case name keeps hashes stable across reorderings of the declaration.
template <StringEnum E> size_t qHash(E value, size_t seed = 0) noexcept
{
    return qHash(QLatin1StringView(EnumNames<E>::names[static_cast<std::size_t>(value)]), seed);
}
