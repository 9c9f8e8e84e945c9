#pragma once

#include <QByteArray>

// What a scan fetched from the home base must be before a screen shows it.
namespace ScanDocument {
// The bytes open as a PDF document with at least one page. Any thread.
bool hasPages(const QByteArray& bytes);
} // namespace ScanDocument
