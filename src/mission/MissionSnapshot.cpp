#include "mission/MissionSnapshot.h"

#include "platform/AppPaths.h"
#include "platform/SerialQueue.h"

namespace {

// One at a time, so writes reach the disk in the order they were asked for.
OffThread::SerialQueue& snapshotWriter()
{
    static OffThread::SerialQueue queue;
    return queue;
}

} // namespace

QString MissionSnapshot::path()
{
    return AppPaths::groupDir() + QStringLiteral("/mission.json");
}

void MissionSnapshot::flush()
{
    snapshotWriter().flush();
}

void writeMissionSnapshot(const QByteArray& body)
{
    snapshotWriter().post([body] {
        // Making the group folder touches the disk too, so it happens here.
        AppPaths::writePrivateFile(MissionSnapshot::path(), body);
    });
}
