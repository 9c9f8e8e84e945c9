#pragma once

#include <QString>

#include <functional>

// A terminal that a code block of a reply can send text to.
struct TerminalTarget
{
    QString id;
    QString name;
    std::function<void(const QString& text)> send;
};
