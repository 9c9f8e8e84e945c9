#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The typed reads every key-value store offers over its value(): nothing when the key is absent or
// holds another kind, so the text "true" never reads as a Boolean. number() also reads integers.
class TypedValues
{
public:
    virtual ~TypedValues() = default;

    // The stored value, or an invalid QVariant when the key holds nothing.
    virtual QVariant value(const QString& key) const = 0;

    bool contains(const QString& key) const { return value(key).isValid(); }
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QByteArray> bytes(const QString& key) const;
    std::optional<QVariantList> list(const QString& key) const;
    std::optional<QVariantMap> map(const QString& key) const;
};
