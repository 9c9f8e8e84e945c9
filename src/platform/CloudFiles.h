#pragma once

#include <QString>

// Asks the cloud drive that holds a folder to bring an evicted file down to this machine. On the
// desktop the system was designed for, a file iCloud Drive evicted shows as a hidden ".<name>.icloud"
// placeholder until it is downloaded. Linux has no such service: the standard layer does nothing,
// so an evicted file stays missing and readers skip it when their budget runs out.
//
// Called from the vault's background readers: implementations must allow any thread.
class CloudFiles
{
public:
    virtual ~CloudFiles();

    // Starts bringing down the file that belongs at path; returns at once, errors are dropped.
    virtual void startDownloading(const QString& path) = 0;

    // The process's layer. Tests install their own (it stays theirs); nullptr restores the standard.
    static CloudFiles& shared();
    static void setShared(CloudFiles* files);
};

// The standard layer: there is no cloud drive to ask.
class NoCloudFiles final : public CloudFiles
{
public:
    void startDownloading(const QString&) override {}
};
