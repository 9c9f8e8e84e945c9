#pragma once

#include <QString>

// Text from outside (chat titles, paths and answers of a home base) for places where Qt reads rich
// text when the text looks like markup, such as tool tips: the result shows exactly the text,
// never loads what a tag names.
QString plainToolTip(const QString& text);
