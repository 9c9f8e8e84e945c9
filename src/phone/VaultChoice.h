#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Which folder is the vault on this device, kept across launches in the standard defaults:
// "vaultSpikeBookmark" (bytes: the folder's absolute path, the form a kept folder takes here) or
// "vaultIsSample" (the sample vault). The resolved folder is cached for the rest of the process,
// and why the last resolution failed is kept for the store's message. Any thread; the choice is
// made from the main thread (the vault picker).
class VaultChoice
{
public:
    // A folder is kept, or the sample vault is in use. Reads no file.
    static bool isChosen();
    // The vault folder with its links resolved: the cached one, else resolved from the choice and
    // cached. Nothing when no vault is chosen, or, with lastProblem() set, when it will not open.
    static std::optional<QString> root();

    // The choice as the defaults keep it, read on the main thread and handed to a worker, which
    // resolves it with root(kept) without reaching the defaults itself.
    struct Kept
    {
        bool sample = false;
        std::optional<QByteArray> bookmark;
    };
    static Kept kept();
    static std::optional<QString> root(const Kept& kept);
    // Why root() last failed: "the sample vault is gone", "bookmark: …".
    static std::optional<QString> lastProblem();

    // Keeps a folder the user picked: nothing on success, else the sentence to show.
    static std::optional<QString> keep(const QString& folder);
    // Drops the choice and the cached folder.
    static void forget();
    // The folder root() hands out from now on (the picker's sample vault).
    static void setCachedRoot(const QString& folder);
};
