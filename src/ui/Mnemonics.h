#pragma once

#include <QString>
#include <QStringList>

// Access keys for menu items whose titles come from data (screen names): each title gets the first
// letter of one of its words that no item before it took, else any letter of it that is still free,
// else none. An "&" written in a title is a plain character. Letters already used by fixed items of
// the same menu are passed as taken (case does not matter).
QStringList withMnemonics(const QStringList& titles, const QString& taken = QString());

// The same for texts already written for a menu ("&&" for an "&"): a text that has its access key
// keeps it, and the others get one of the letters still free.
QStringList withMenuMnemonics(const QStringList& menuTexts);
