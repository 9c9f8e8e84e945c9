#pragma once

#include <QString>

#include <optional>

// A small made-up vault in the user's documents folder ("Sample Vault") for trying the vault
// screens without a vault of one's own: projects with phases and open to-dos, areas, to-dos due
// today, overdue and later, capture notes, a journal note, a resource and a permanent note, with
// dates relative to the day it is made. Blocks on the disk.
class SampleVault
{
public:
    struct Made
    {
        // The sample's folder, when it was written.
        std::optional<QString> folder;
        // Why not.
        QString error;
    };

    // Writes the sample afresh, replacing the previous sample and every change made to it. A
    // "Sample Vault" that does not carry the sample's marker is the user's own and is never
    // touched: then nothing changes and the call fails.
    static Made make();

    // Documents + "/Sample Vault".
    static QString folder();
    // The file inside the sample that tells it from a folder of the user's.
    static QString markerPath(const QString& folder);
};
