#include "mission/ScanPdfEngine.h"

#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcScan, "dunmere.scan")

// The module beside the executable once installed, or where the build made it. The first scan is
// often checked on a worker thread, so the executable's folder comes from the kernel rather than
// from the application object, whose cached path is not safe to make off the main thread.
const ScanPdfEngine* loadModule()
{
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString installed = executable.isEmpty() ? QString()
                                                   : QFileInfo(executable).absolutePath() +
                                                         QStringLiteral("/../lib/dunmere/") +
                                                         QStringLiteral(DUNMERE_PDF_MODULE_NAME);
    for (const QString& path : {installed, QStringLiteral(DUNMERE_PDF_MODULE_BUILT)}) {
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        QLibrary module(path);
        if (!module.load())
            continue;
        if (auto make = reinterpret_cast<MakeScanPdfEngine>(module.resolve(kMakeScanPdfEngine))) {
            if (const ScanPdfEngine* engine = make())
                return engine;
        }
    }
    qCWarning(lcScan).noquote() << "The PDF module could not be loaded:" << installed;
    return nullptr;
}

} // namespace

const ScanPdfEngine* ScanPdfEngine::loaded()
{
    // Made once, whichever thread asks first; never deleted: the module stays loaded for the life
    // of the process.
    static const ScanPdfEngine* engine = loadModule();
    return engine;
}
