#pragma once

#include "core/CloudPrefs.h"
#include "core/CloudPrefsModel.h"
#include "platform/StoredValue.h"

#include <QByteArray>
#include <QMetaObject>
#include <QString>

#include <cmath>
#include <concepts>
#include <functional>
#include <limits>
#include <type_traits>

// The kinds a CloudStorage may hold: text, Booleans, integers, doubles and bytes.
template <typename T>
concept CloudValue = std::same_as<T, QString> || std::same_as<T, bool> || std::same_as<T, qint64> ||
    std::same_as<T, int> || std::same_as<T, double> || std::same_as<T, QByteArray>;

// One synced preference as a model or view holds it: reads the key with a fallback, writes it
// through CloudPrefs, and tells its holder when to read again.
//
//     CloudStorage<QString> m_browser{QStringLiteral("links.browser.v2"), QStringLiteral("ask")};
//     m_browser.subscribe(this, [this] { refresh(); });
template <CloudValue Value> class CloudStorage
{
public:
    CloudStorage(QString key, Value fallback) : m_key(std::move(key)), m_fallback(std::move(fallback)) {}

    CloudPrefsModel* model() const { return CloudPrefsModel::shared(); }
    const QString& key() const { return m_key; }
    const Value& fallback() const { return m_fallback; }

    // The stored value by the reading rule of Value, else the fallback. A Boolean that holds
    // anything but a Boolean or a number reads as false, not as the fallback.
    Value value() const
    {
        if constexpr (std::same_as<Value, bool>) {
            return CloudPrefs::boolean(m_key, m_fallback);
        } else {
            const QVariant v = CloudPrefs::value(m_key);
            if constexpr (std::same_as<Value, QString>) {
                return StoredValue::toString(v).value_or(m_fallback);
            } else if constexpr (std::same_as<Value, QByteArray>) {
                return StoredValue::toBytes(v).value_or(m_fallback);
            } else if constexpr (std::same_as<Value, double>) {
                if (const auto b = StoredValue::toBoolean(v))
                    return *b ? 1.0 : 0.0;
                return StoredValue::toNumber(v).value_or(m_fallback);
            } else {
                // An integer: any number's whole part (a Boolean is 0 or 1).
                if (const auto b = StoredValue::toBoolean(v))
                    return *b ? 1 : 0;
                if (const auto i = StoredValue::toInteger(v)) {
                    if (*i < std::numeric_limits<Value>::min() || *i > std::numeric_limits<Value>::max())
                        return m_fallback;
                    return static_cast<Value>(*i);
                }
                if (const auto d = StoredValue::toNumber(v)) {
                    // Only whole parts that fit; 2^63 itself is already out of range.
                    const double whole = std::trunc(*d);
                    if (!std::isfinite(whole) ||
                        whole < static_cast<double>(std::numeric_limits<Value>::min()) ||
                        whole >= -static_cast<double>(std::numeric_limits<Value>::min()))
                        return m_fallback;
                    return static_cast<Value>(whole);
                }
                return m_fallback;
            }
        }
    }

    // Writes through CloudPrefs::set(), then tells every holder to read again. A local write
    // announces no CloudPrefs change.
    void setValue(const Value& newValue) const
    {
        if constexpr (std::same_as<Value, int>)
            CloudPrefs::set(QVariant(qint64(newValue)), m_key);
        else
            CloudPrefs::set(QVariant::fromValue(newValue), m_key);
        model()->sendWillChange();
    }

    // Calls onChange on the main thread whenever synced preferences may have changed, for as long
    // as context lives.
    QMetaObject::Connection subscribe(QObject* context, std::function<void()> onChange) const
    {
        return QObject::connect(model(), &CloudPrefsModel::willChange, context, std::move(onChange));
    }

    // A two-way binding for a control: get reads, set writes, both as above.
    struct Binding
    {
        std::function<Value()> get;
        std::function<void(const Value&)> set;
    };
    Binding binding() const
    {
        const CloudStorage copy = *this;
        return {[copy] { return copy.value(); }, [copy](const Value& v) { copy.setValue(v); }};
    }

private:
    QString m_key;
    Value m_fallback;
};
