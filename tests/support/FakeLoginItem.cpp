#include "support/FakeLoginItem.h"

std::optional<QString> FakeLoginItem::registerApp()
{
    ++m_registerCalls;
    if (m_failure)
        return m_failure;
    m_registered = true;
    return std::nullopt;
}

std::optional<QString> FakeLoginItem::unregisterApp()
{
    ++m_unregisterCalls;
    if (m_failure)
        return m_failure;
    m_registered = false;
    return std::nullopt;
}
