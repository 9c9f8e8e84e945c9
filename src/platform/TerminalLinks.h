#pragma once

#include <QString>

#include <optional>

class TerminalEngine;

// The address written in a terminal row that covers a column, if any: any scheme followed by
// "://", or a mailto: address, without the sentence punctuation after it or a closing bracket it
// never opened. Whether it may be opened is the caller's to decide.
std::optional<QString> terminalLinkAt(const TerminalEngine& engine, int row, int col);
