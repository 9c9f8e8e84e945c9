#pragma once

#include "core/Json.h"

#include <QByteArray>
#include <QJsonObject>

// A JSON object a test writes out, read the way the app reads a body.
inline QJsonObject jsonObject(const char* text)
{
    return Json::parseObject(QByteArray(text)).value();
}
