#include "platform/FileCloudKeyValueStore.h"

#include "platform/AppPaths.h"
#include "platform/StoredValue.h"

FileCloudKeyValueStore::FileCloudKeyValueStore(const QString& path, QObject* parent)
    : CloudKeyValueStore(parent),
      m_file(new FileValueMap(path, FileValueMap::Sharing::sharedWithOtherProcesses, this))
{
    // Only what came from elsewhere is announced: our own writes are not news to us.
    connect(m_file, &FileValueMap::changed, this, [this](const QStringList&, const QStringList& other) {
        if (!other.isEmpty())
            Q_EMIT externallyChanged(other, Reason::serverChange);
    });
}

FileCloudKeyValueStore* FileCloudKeyValueStore::createDefault(QObject* parent)
{
    return new FileCloudKeyValueStore(AppPaths::cloudStoreFile(), parent);
}

QVariant FileCloudKeyValueStore::value(const QString& key) const
{
    return m_file->value(key);
}

void FileCloudKeyValueStore::setValue(const QString& key, const QVariant& value)
{
    if (const auto stored = StoredValue::storable(key, value))
        m_file->write(key, *stored);
}

void FileCloudKeyValueStore::remove(const QString& key)
{
    m_file->write(key, QVariant());
}

QStringList FileCloudKeyValueStore::keys() const
{
    return m_file->keys();
}

bool FileCloudKeyValueStore::synchronize()
{
    return m_file->reload();
}
