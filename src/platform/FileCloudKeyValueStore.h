#pragma once

#include "platform/CloudKeyValueStore.h"
#include "platform/FileValueMap.h"

// The synced store as a typed JSON file in a folder the user may sync between computers with a
// tool of their choice. Changes that tool (or another process) makes are noticed by a file
// watcher, or by synchronize(), and announced as a server change with the changed keys.
class FileCloudKeyValueStore : public CloudKeyValueStore
{
    Q_OBJECT
public:
    explicit FileCloudKeyValueStore(const QString& path, QObject* parent = nullptr);

    // $XDG_DATA_HOME/Dunmere/cloud/<cloud store id>.json
    static FileCloudKeyValueStore* createDefault(QObject* parent = nullptr);

    QString path() const { return m_file->path(); }

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;
    bool synchronize() override;

private:
    FileValueMap* m_file;
};
