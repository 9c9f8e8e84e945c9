#include "ui/Sheet.h"

#include "ui/Theme.h"

#include <QDialog>
#include <QVBoxLayout>

void showSheet(QWidget* parent, QPointer<QDialog>& sheet, bool shown, const QString& title, QSize least,
               const std::function<QWidget*(QDialog*)>& content, const std::function<void()>& closed)
{
    if (!shown) {
        if (sheet) {
            QDialog* d = sheet;
            sheet = nullptr;
            d->close();
            d->deleteLater();
        }
        return;
    }
    if (sheet)
        return;
    auto* dialog = new QDialog(parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* inside = content(dialog);
    layout->addWidget(inside);
    dialog->resize(inside->sizeHint().expandedTo(least));
    themedWindow(dialog);
    sheet = dialog;
    QObject::connect(dialog, &QDialog::finished, parent, [dialog, closed, &sheet] {
        if (sheet == dialog) {
            sheet = nullptr;
            dialog->deleteLater();
            closed();
        }
    });
    dialog->open();
}
