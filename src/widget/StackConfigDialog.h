#pragma once

#include "widget/StackConfig.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QListWidget;

// "Edit Widget…" of a stack widget: which screens it shows, in an order the user drags into
// place, and "Most urgent first". Done hands the new configuration over.
class StackConfigDialog : public QDialog
{
    Q_OBJECT
public:
    StackConfigDialog(const StackConfig& config, std::function<void(const QJsonObject&)> apply,
                      QWidget* parent = nullptr);

    QListWidget* screenList() const { return m_list; }
    QCheckBox* smartBox() const { return m_smart; }
    // The configuration as the dialog shows it now.
    StackConfig config() const;

private:
    QListWidget* m_list;
    QCheckBox* m_smart;
};
