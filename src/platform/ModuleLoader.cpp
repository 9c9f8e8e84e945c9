#include "platform/ModuleLoader.h"

#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcModules, "dunmere.modules")
}

QFunctionPointer loadModuleFactory(const char* fileName, const char* builtPath, const char* factory)
{
    // The executable's folder from the kernel: the application object's cached one is not safe to
    // make off the main thread, and some modules are first wanted on a worker.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString installed = executable.isEmpty()
                                  ? QString()
                                  : QFileInfo(executable).absolutePath() +
                                        QStringLiteral("/../lib/dunmere/") + QString::fromUtf8(fileName);
    const QString built = QString::fromUtf8(builtPath);
    for (const QString& path : {installed, built}) {
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        QLibrary module(path);
        if (!module.load())
            continue;
        if (QFunctionPointer found = module.resolve(factory))
            return found;
    }
    qCWarning(lcModules).noquote() << "The module" << fileName << "could not be loaded from" << installed
                                   << "or" << built;
    return nullptr;
}
