#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The look shared by the connectors section and the add-connector sheet, read from the current
// theme at each call, so that views restyle by building again.
namespace ConnectorStyle {

// Details, status lines and muted texts: the secondary label colour in pro, phosphor at 0.65 in
// dos.
QColor dim();

// A label for text that may come from a home base: always plain text, never a link or markup.
QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

// A row of the list: the panel colour behind it, 10 points of inset on the sides.
QWidget* row(QWidget* parent, const char* objectName);

// A filled dot of the given diameter in points.
QLabel* dot(const QColor& colour, int diameter, QWidget* parent);

} // namespace ConnectorStyle
