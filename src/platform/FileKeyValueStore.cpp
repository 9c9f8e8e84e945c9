#include "platform/FileKeyValueStore.h"

#include "platform/AppPaths.h"
#include "platform/StoredValue.h"

FileKeyValueStore::FileKeyValueStore(const QString& path, Sharing sharing, QObject* parent)
    : KeyValueStore(parent), m_file(new FileValueMap(path, sharing, this))
{
    connect(m_file, &FileValueMap::changed, this,
            [this](const QStringList& own, const QStringList& other) { Q_EMIT changed(own + other); });
}

FileKeyValueStore* FileKeyValueStore::createStandard(QObject* parent)
{
    return new FileKeyValueStore(standardPath(), Sharing::privateToProcess, parent);
}

QString FileKeyValueStore::standardPath()
{
    return AppPaths::standardDefaultsFile();
}

FileKeyValueStore* FileKeyValueStore::createGroup(QObject* parent)
{
    return new FileKeyValueStore(AppPaths::groupDefaultsFile(), Sharing::sharedWithOtherProcesses, parent);
}

QVariant FileKeyValueStore::value(const QString& key) const
{
    return m_file->value(key);
}

void FileKeyValueStore::setValue(const QString& key, const QVariant& value)
{
    if (const auto stored = StoredValue::storable(key, value))
        m_file->write(key, *stored);
}

void FileKeyValueStore::remove(const QString& key)
{
    m_file->write(key, QVariant());
}

QStringList FileKeyValueStore::keys() const
{
    return m_file->keys();
}
