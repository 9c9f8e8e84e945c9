#include "core/ChatEnums.h"

QString changeNotice(EffortLevel level)
{
    QString name;
    switch (level) {
    case EffortLevel::low:
        name = QStringLiteral("Low");
        break;
    case EffortLevel::medium:
        name = QStringLiteral("Medium");
        break;
    case EffortLevel::high:
        name = QStringLiteral("High");
        break;
    }
    return QStringLiteral("Effort: ") + name + QStringLiteral(". The next message uses it.");
}
