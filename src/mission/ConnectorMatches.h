#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The search rule of the connectors screen and the add-connector sheet, and the trimming both use
// for what the user typed.

// text without blanks (tabs and space characters of any width) at either end; line breaks count as
// text.
QString trimmedBlanks(QStringView text);

// Whether a search matches an item described by texts: a search that is blank after trimming
// matches everything; otherwise one of the texts must contain the trimmed search, in any letter
// case. No texts never match a real search.
bool connectorMatches(const QString& query, const QStringList& texts);
