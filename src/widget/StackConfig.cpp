#include "widget/StackConfig.h"

#include <QJsonArray>

QList<Screen> StackConfig::defaultScreens()
{
    QList<Screen> screens{Screen::agents};
    for (Screen s : allCases<Screen>()) {
        if (s != Screen::agents)
            screens.append(s);
    }
    return screens;
}

StackConfig StackConfig::fromJson(const QJsonObject& object)
{
    StackConfig config;
    const QJsonValue screens = object.value(QLatin1StringView("screens"));
    if (screens.isArray()) {
        config.screens.clear();
        for (const QJsonValue& v : screens.toArray()) {
            if (const std::optional<Screen> s =
                    v.isString() ? fromString<Screen>(v.toString()) : std::nullopt)
                config.screens.append(*s);
        }
    }
    const QJsonValue smart = object.value(QLatin1StringView("smart"));
    if (smart.isBool())
        config.smart = smart.toBool();
    return config;
}

QJsonObject StackConfig::toJson() const
{
    QJsonArray raw;
    for (Screen s : screens)
        raw.append(toString(s));
    return QJsonObject{{QLatin1StringView("screens"), raw}, {QLatin1StringView("smart"), smart}};
}
