#pragma once

#include <QString>

// A tool's pending ask as the session screen keeps it, built from a permission stream event.
struct PermissionRequest
{
    // The event's requestId; identity.
    QString id;
    QString tool;
    QString detail;

    bool operator==(const PermissionRequest&) const = default;
};
