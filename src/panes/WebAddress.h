#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Typed text as a page address: trimmed; "http://" put in front when it holds no "://"; nothing
// when blank or when the result is no valid address. Text with "://" keeps its scheme.
std::optional<QUrl> webURL(const QString& text);

// The address has a scheme and it is http or https, in any case.
bool isWebURL(const QUrl& url);
