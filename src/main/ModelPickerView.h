#pragma once

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QWidget>

class ModelPickerModel;
class QToolButton;

// The model sheet's content: the rows of the picker's models, each with an info button whose
// popover holds the model's description, and the Terminal row when the base offers shells. Closing
// the sheet is the host's job: it follows the model's dismissRequested().
class ModelPickerView : public QWidget
{
    Q_OBJECT
public:
    explicit ModelPickerView(ModelPickerModel* model, QWidget* parent = nullptr);
    ~ModelPickerView() override;

    // The open description popover, if any (for tests and the host).
    QFrame* popover() const { return m_popover; }

private:
    void build();
    void showPopover();

    ModelPickerModel* m_model;
    QHash<QString, QToolButton*> m_infoButtons;
    QPointer<QFrame> m_popover;
};
