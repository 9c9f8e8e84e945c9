#include "platform/TypedValues.h"

#include "platform/StoredValue.h"

std::optional<QString> TypedValues::string(const QString& key) const
{
    return StoredValue::toString(value(key));
}

std::optional<bool> TypedValues::boolean(const QString& key) const
{
    return StoredValue::toBoolean(value(key));
}

std::optional<qint64> TypedValues::integer(const QString& key) const
{
    return StoredValue::toInteger(value(key));
}

std::optional<double> TypedValues::number(const QString& key) const
{
    return StoredValue::toNumber(value(key));
}

std::optional<QByteArray> TypedValues::bytes(const QString& key) const
{
    return StoredValue::toBytes(value(key));
}

std::optional<QVariantList> TypedValues::list(const QString& key) const
{
    return StoredValue::toList(value(key));
}

std::optional<QVariantMap> TypedValues::map(const QString& key) const
{
    return StoredValue::toMap(value(key));
}
