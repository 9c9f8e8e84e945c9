#pragma once

#include <QByteArray>
#include <QLocale>

#include <ctime>
#include <optional>

// Puts the process in a fixed time zone and locale for the life of a test, so dates, times of day
// and month names read the same on every machine.
class FixedZone
{
public:
    explicit FixedZone(const char* zone = "Europe/Berlin")
        : m_saved(qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt),
          m_locale(QLocale())
    {
        qputenv("TZ", zone);
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~FixedZone()
    {
        if (m_saved)
            qputenv("TZ", *m_saved);
        else
            qunsetenv("TZ");
        tzset();
        QLocale::setDefault(m_locale);
    }
    FixedZone(const FixedZone&) = delete;
    FixedZone& operator=(const FixedZone&) = delete;

private:
    std::optional<QByteArray> m_saved;
    QLocale m_locale;
};
