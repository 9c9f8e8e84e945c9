#include "main/Route.h"

bool Route::operator==(const Route& other) const
{
    if (kind != other.kind)
        return false;
    return kind == Kind::chat ? chatKey == other.chatKey : terminal == other.terminal;
}

size_t qHash(const Route& route, size_t seed) noexcept
{
    if (route.kind == Route::Kind::chat)
        return qHashMulti(seed, 0, route.chatKey);
    const TerminalRef& t = route.terminal;
    return qHashMulti(seed, 1, t.baseId, t.id, t.title, t.path.value_or(QString()),
                      t.startedAt ? t.startedAt->toMSecsSinceEpoch() : qint64(-1));
}
