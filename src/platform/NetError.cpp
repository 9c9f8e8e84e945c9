#include "platform/NetError.h"

#include <array>

namespace {
struct CodeText
{
    NetError::Code code;
    const char* name;
    const char* sentence;
};

constexpr std::array kCodes{
    CodeText{NetError::Code::badURL, "badURL", "The address is not valid."},
    CodeText{NetError::Code::timedOut, "timedOut", "The request timed out."},
    CodeText{NetError::Code::cannotConnectToHost, "cannotConnectToHost", "Could not connect to the server."},
    CodeText{NetError::Code::cannotFindHost, "cannotFindHost",
             "A server with the specified host name could not be found."},
    CodeText{NetError::Code::networkConnectionLost, "networkConnectionLost",
             "The network connection was lost."},
    CodeText{NetError::Code::notConnectedToInternet, "notConnectedToInternet",
             "The Internet connection appears to be offline."},
    CodeText{NetError::Code::secureConnectionFailed, "secureConnectionFailed",
             "A secure connection to the server could not be made."},
    CodeText{NetError::Code::badServerResponse, "badServerResponse", "The server returned a bad response."},
    CodeText{NetError::Code::cannotDecodeContentData, "cannotDecodeContentData",
             "The server's data could not be decoded."},
    CodeText{NetError::Code::cancelled, "cancelled", "The request was cancelled."},
    CodeText{NetError::Code::unknown, "unknown", "The operation could not be completed."},
};

const CodeText& entry(NetError::Code code)
{
    for (const CodeText& c : kCodes) {
        if (c.code == code)
            return c;
    }
    return kCodes.back();
}
} // namespace

NetError NetError::make(Code code)
{
    return NetError{code, standardDescription(code)};
}

QString NetError::standardDescription(Code code)
{
    return QString::fromUtf8(entry(code).sentence);
}

QString NetError::toString(Code code)
{
    return QString::fromLatin1(entry(code).name);
}

std::optional<NetError::Code> NetError::fromString(const QString& text)
{
    for (const CodeText& c : kCodes) {
        if (text == QLatin1StringView(c.name))
            return c.code;
    }
    return std::nullopt;
}
