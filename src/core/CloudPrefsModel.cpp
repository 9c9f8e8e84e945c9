#include "core/CloudPrefsModel.h"

#include "core/CloudPrefs.h"

#include <QCoreApplication>

CloudPrefsModel::CloudPrefsModel()
{
    connect(CloudPrefs::notifier(), &CloudPrefsNotifier::changed, this, &CloudPrefsModel::sendWillChange);
}

CloudPrefsModel* CloudPrefsModel::shared()
{
    static CloudPrefsModel* const instance = [] {
        auto* model = new CloudPrefsModel;
        if (auto* app = QCoreApplication::instance(); app && model->thread() != app->thread())
            model->moveToThread(app->thread());
        return model;
    }();
    return instance;
}
