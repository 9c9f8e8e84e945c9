#include "core/Session.h"

#include "core/LocalBase.h"

#include <QHashFunctions>

size_t qHash(const FollowUp& followUp, size_t seed) noexcept
{
    return qHashMulti(seed, followUp.at.toMSecsSinceEpoch(), followUp.text);
}

QString chatKey(const QString& baseId, const QString& remoteId)
{
    if (baseId == LocalBase::macId())
        return remoteId;
    return baseId + QLatin1Char('/') + remoteId;
}

QString Session::chatKey() const
{
    return ::chatKey(baseId, remoteId);
}

Attention Session::attention() const
{
    if (activity == QLatin1StringView("permission"))
        return Attention::allow;
    if (activity == QLatin1StringView("working"))
        return Attention::working;
    return open ? Attention::open : Attention::none;
}

bool Session::supportsEffort() const
{
    if (!model)
        return false;
    if (model->contains(QLatin1StringView("haiku")))
        return false;
    for (const ModelOption& option : models) {
        if (option.id == *model)
            return option.effort.value_or(true);
    }
    return true;
}
