#pragma once

#include <QWidget>

class FolderLevelModel;
class FolderPickerModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// One page of the folder sheet: the Recent and Folders sections, the spinner or the failure line,
// and the bar with the own-branch switch and the start button.
class FolderLevelView : public QWidget
{
    Q_OBJECT
public:
    FolderLevelView(FolderPickerModel* picker, FolderLevelModel* level, QWidget* parent = nullptr);

    FolderLevelModel* level() const { return m_level; }

private:
    void refresh();
    void fillList();

    FolderPickerModel* m_picker;
    FolderLevelModel* m_level;
    QLabel* m_title;
    QVBoxLayout* m_list;
    QWidget* m_listContent;
    QLabel* m_spinner;
    QWidget* m_bottomBar;
    QWidget* m_branchOptions;
    QCheckBox* m_branchSwitch;
    QLabel* m_branchCaption;
    QLineEdit* m_branchField;
    QPushButton* m_start;
    bool m_listFilled = false;
};

// The folder sheet's content: a stack of pages, Cancel on the root page and Back on the others.
// Closing the sheet is the host's job: it follows the picker's dismissRequested().
class FolderPickerView : public QWidget
{
    Q_OBJECT
public:
    explicit FolderPickerView(FolderPickerModel* picker, QWidget* parent = nullptr);

    QStackedWidget* stack() const { return m_stack; }

private:
    FolderPickerModel* m_picker;
    QStackedWidget* m_stack;
};
