#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where one generic-password item lives. Every item carries all four attributes; an item stored
// without an access group has an empty group.
struct KeychainItem
{
    QString service;
    QString account;
    // Whether the item follows the user to their other devices.
    bool sync = false;
    // The access group shared by programs that may read the item; empty for none.
    QString group;

    bool operator==(const KeychainItem&) const = default;
};

// A search for items. A set attribute must be equal; an unset one matches any value, so a query
// without a group searches every group.
struct KeychainQuery
{
    QString service;
    QString account;
    std::optional<bool> sync;
    std::optional<QString> group;

    bool matches(const KeychainItem& item) const;
    // The item that storing under this query makes: no group when the group is open, and
    // device-only when sync is open.
    KeychainItem item() const;
};

enum class KeychainStatus
{
    ok,
    notFound,
    // No secret service can be reached: nothing is read and nothing is kept.
    unavailable,
    error,
};

// The outcome of one keychain operation. data holds the secret of a successful read only; error
// is a short reason for unavailable and error. Neither ever contains a secret.
struct KeychainResult
{
    KeychainStatus status = KeychainStatus::ok;
    QByteArray data;
    QString error;

    bool ok() const { return status == KeychainStatus::ok; }
    static KeychainResult success(QByteArray data = {}) { return {KeychainStatus::ok, std::move(data), {}}; }
    static KeychainResult notFound() { return {KeychainStatus::notFound, {}, {}}; }
    static KeychainResult unavailable(QString why)
    {
        return {KeychainStatus::unavailable, {}, std::move(why)};
    }
    static KeychainResult failure(QString why) { return {KeychainStatus::error, {}, std::move(why)}; }
};

// The system's store of generic passwords. Every call is synchronous, never throws, and may be made
// from any thread; implementations never write a secret anywhere but the store itself and never
// log one.
class KeychainBackend
{
public:
    virtual ~KeychainBackend();

    // The data of the first item matching the query: notFound when none does.
    virtual KeychainResult read(const KeychainQuery& query) = 0;
    // Adds the item, or replaces the data of an item with exactly these attributes, in one step.
    virtual KeychainResult store(const KeychainItem& item, const QByteArray& data) = 0;
    // Deletes every item matching the query except the one with exactly keep's attributes:
    // notFound when there was nothing to delete.
    virtual KeychainResult remove(const KeychainQuery& query,
                                  const std::optional<KeychainItem>& keep = {}) = 0;

    // The process-wide backend, the Secret Service unless a test installed another; nullptr
    // restores the Secret Service one.
    static KeychainBackend& shared();
    static void setShared(KeychainBackend* backend);
};
