#include "core/CloudPrefsModel.h"

#include "core/CloudPrefs.h"
#include "platform/MainThread.h"

CloudPrefsModel::CloudPrefsModel()
{
    connect(CloudPrefs::notifier(), &CloudPrefsNotifier::changed, this, &CloudPrefsModel::sendWillChange);
}

CloudPrefsModel* CloudPrefsModel::shared()
{
    static CloudPrefsModel* const instance = [] {
        assertMadeOnMainThread("CloudPrefsModel");
        return new CloudPrefsModel;
    }();
    return instance;
}
