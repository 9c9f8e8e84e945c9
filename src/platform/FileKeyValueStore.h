#pragma once

#include "platform/FileValueMap.h"
#include "platform/KeyValueStore.h"

// A key-value store kept in a typed JSON file (see FileValueMap). The standard defaults belong to
// this process alone and reach the disk from a thread of their own; the group defaults are shared with the
// widget host, so they are changed under a lock and watched for the other process's writes, which arrive as
// changed().
class FileKeyValueStore : public KeyValueStore
{
    Q_OBJECT
public:
    using Sharing = FileValueMap::Sharing;

    FileKeyValueStore(const QString& path, Sharing sharing, QObject* parent = nullptr);

    // $XDG_CONFIG_HOME/Dunmere/defaults.json, private to this process.
    static FileKeyValueStore* createStandard(QObject* parent = nullptr);
    // The file createStandard() opens (which a launch may read ahead: FileValueMap::readAhead).
    static QString standardPath();
    // $XDG_DATA_HOME/<app group>/defaults.json, shared with the widget host.
    static FileKeyValueStore* createGroup(QObject* parent = nullptr);

    QString path() const { return m_file->path(); }

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;
    void flush() override { m_file->flush(); }

    // Picks up another process's writes now rather than when the watcher reports them.
    void reload() { m_file->reload(); }

private:
    FileValueMap* m_file;
};
