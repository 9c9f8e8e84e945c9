#pragma once

#include <QPointer>
#include <QSize>

#include <functional>

class QDialog;
class QString;
class QWidget;

// Shows or closes a window-modal sheet over parent, held in sheet: shown opens it once with the
// widget content makes (sized to its hint, never below least); not shown closes it. However it
// closes, sheet is cleared and closed runs, but only for the sheet the field still holds.
void showSheet(QWidget* parent, QPointer<QDialog>& sheet, bool shown, const QString& title, QSize least,
               const std::function<QWidget*(QDialog*)>& content, const std::function<void()>& closed);
