#pragma once

#include <QString>
#include <QStringView>

// An agent's reply arrives as text captured from its command-line tool's terminal: escape
// sequences, carriage-return redraws, backspaces, banners, spinners and usage notices, notes about
// tool use, and lines hard-wrapped at the terminal's width. These functions turn it into prose
// with fenced code blocks kept as they came, ready for the reply renderer. Pure functions of their
// text; each runs in time linear in its input, whatever the input holds.

// The whole reply: code fences pass through untouched, every stretch between them is cleaned.
QString cleanTranscript(const QString& text);
// One stretch outside code fences: replayed, notes about tool use and terminal chrome dropped,
// wrapped lines of a sentence joined, paragraphs separated by a blank line.
QString cleanProse(const QString& text);
// Replays the control characters and escape sequences of captured terminal text; plain lines out,
// blank lines dropped.
QString flattenTerminalOutput(const QString& text);
// Whether a line (trimmed of spaces and tabs) is terminal chrome rather than reply text.
bool isNoiseLine(QStringView line);
