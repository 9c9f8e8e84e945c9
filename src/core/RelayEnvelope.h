#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The plaintext forms of a sealed relay request and of its answer. Bodies travel as base64 inside
// the JSON; as they can be large, the body is written and read without a round trip through
// QJsonValue's UTF-16 text.

// {"v":1,"n":…,"ts":…,"method":…,"path":…,"headers":{…},"body":"<base64>"}
QByteArray encodeRequestEnvelope(const QString& n, qint64 ts, const QByteArray& method, const QString& path,
                                 const HttpHeaders& headers, const QByteArray& body);

// The home base's answer: an integer `status` (required), `headers` (kept only when every value is
// text), `body` (base64; no bytes when missing or not base64).
struct RelayAnswer
{
    qint64 status = 0;
    HttpHeaders headers;
    QByteArray body;
};

// Nothing when the text is not a JSON object with an integer status.
std::optional<RelayAnswer> decodeRelayAnswer(const QByteArray& json);
