#pragma once

#include <QIcon>
#include <QString>

class QAbstractButton;

// Small pieces of buttons that several screens share.

// The mark of a button that empties a field: a filled circle with a cross in the look's faint
// colour.
QIcon clearButtonIcon();

// Labels button with a symbol followed by title, in the look's type at 13 points, bold. The symbol
// takes the button's text colour at the time of the call; the type follows theme changes.
void actionLabel(QAbstractButton* button, const QString& title, const QString& systemImage);
