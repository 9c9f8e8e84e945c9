#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// A failed network operation: a code named like the desktop platform's URL errors, so callers
// can tell "could not reach the machine" from "reached it, but it answered badly", plus a sentence
// fit to show the user.
struct NetError
{
    enum class Code
    {
        badURL,
        timedOut,
        cannotConnectToHost,
        cannotFindHost,
        networkConnectionLost,
        notConnectedToInternet,
        secureConnectionFailed,
        badServerResponse,
        cannotDecodeContentData,
        cancelled,
        unknown,
    };

    Code code = Code::unknown;
    QString description;

    // An error with the standard sentence for its code.
    static NetError make(Code code);
    static NetError make(Code code, QString description) { return NetError{code, std::move(description)}; }
    static QString standardDescription(Code code);

    static QString toString(Code code);
    static std::optional<Code> fromString(const QString& text);

    bool operator==(const NetError&) const = default;
};

// Either a value or the NetError that kept it from arriving.
template <typename T> class NetResult
{
public:
    NetResult(T value) : m_value(std::move(value)) {}
    NetResult(NetError error) : m_value(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_value); }
    const T& value() const { return std::get<T>(m_value); }
    T& value() { return std::get<T>(m_value); }
    const NetError& error() const { return std::get<NetError>(m_value); }

private:
    std::variant<T, NetError> m_value;
};
