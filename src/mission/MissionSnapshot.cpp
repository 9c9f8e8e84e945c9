#include "mission/MissionSnapshot.h"

#include "platform/AppPaths.h"
#include "platform/BackgroundPool.h"

#include <QThreadPool>

namespace {

// One thread, so writes reach the disk in the order they were asked for.
QThreadPool& writer()
{
    static BackgroundPool pool(1, 5000);
    return pool.get();
}

} // namespace

QString MissionSnapshot::path()
{
    return AppPaths::groupDir() + QStringLiteral("/mission.json");
}

void MissionSnapshot::flush()
{
    writer().waitForDone();
}

void writeMissionSnapshot(const QByteArray& body)
{
    writer().start([body] {
        // Making the group folder touches the disk too, so it happens here.
        AppPaths::writePrivateFile(MissionSnapshot::path(), body);
    });
}
