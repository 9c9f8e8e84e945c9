#include "panes/TerminalFrame.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

std::optional<TerminalFrame> TerminalFrame::decode(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QLatin1StringView("type"));
    if (!type.isString())
        return std::nullopt;
    const QString word = type.toString();
    if (word == u"exit")
        return TerminalFrame{Type::exit, std::nullopt};
    if (word != u"out")
        return std::nullopt;
    TerminalFrame frame{Type::out, std::nullopt};
    const QJsonValue data = object.value(QLatin1StringView("data"));
    if (data.isString())
        frame.data = data.toString();
    return frame;
}

QString TerminalFrame::in(const QString& data)
{
    return compact(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("in")}, {QStringLiteral("data"), data}});
}

QString TerminalFrame::resize(int cols, int rows)
{
    return compact(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("resize")},
        {QStringLiteral("cols"), cols},
        {QStringLiteral("rows"), rows},
    });
}
