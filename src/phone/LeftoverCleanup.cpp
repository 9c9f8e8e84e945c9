#include "phone/LeftoverCleanup.h"

#include "phone/VaultChoice.h"
#include "phone/VaultFileWriter.h"
#include "platform/AppPaths.h"
#include "platform/OffThread.h"

#include <QThreadPool>

#include <chrono>

namespace {

// Taken when the program is loaded, before any of its own saves can start.
const std::chrono::system_clock::time_point g_started = std::chrono::system_clock::now();

} // namespace

namespace LeftoverCleanup {

QDateTime cutoff()
{
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(g_started.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).addSecs(-kMarginSeconds);
}

void startInBackground()
{
    OffThread::vault().start([olderThan = cutoff(), vault = VaultChoice::kept()] { run(olderThan, vault); });
}

int run(const QDateTime& olderThan)
{
    return run(olderThan, VaultChoice::kept());
}

int run(const QDateTime& olderThan, const VaultChoice::Kept& kept)
{
    int removed = AppPaths::removeStaleTemporaries(olderThan);
    if (const std::optional<QString> vault = VaultChoice::root(kept))
        removed += VaultFileWriter::removeStaleTemporaries(*vault, olderThan);
    return removed;
}

} // namespace LeftoverCleanup
