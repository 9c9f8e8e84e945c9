#pragma once

#include "widget/WidgetFamily.h"

#include <QDialog>
#include <QList>

class QButtonGroup;
class QLabel;
class QListWidget;
class QPushButton;
class WidgetRegistry;

// "Add Widget…": the kinds of the host in their order, each with its description and a preview
// of its placeholder in the chosen size. Choosing one asks the host to place it.
class WidgetGallery : public QDialog
{
    Q_OBJECT
public:
    explicit WidgetGallery(const WidgetRegistry& registry, QWidget* parent = nullptr);

    QListWidget* kindList() const { return m_kinds; }
    QPushButton* addButton() const { return m_add; }
    // The family buttons of the selected kind, in the kind's order.
    QList<QPushButton*> familyButtons() const;

    // Selects a kind by its row and a family of it (when it offers that family).
    void select(int row, WidgetFamily family);

Q_SIGNALS:
    void chosen(const QString& kind, WidgetFamily family);

private:
    void showKind(int row);
    void showPreview();

    const WidgetRegistry& m_registry;
    QListWidget* m_kinds;
    QLabel* m_name;
    QLabel* m_description;
    QLabel* m_preview;
    QWidget* m_families;
    QButtonGroup* m_familyGroup;
    QPushButton* m_add;
    WidgetFamily m_family = WidgetFamily::small;
};
