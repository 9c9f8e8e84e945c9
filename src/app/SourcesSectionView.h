#pragma once

#include "app/SourceChoices.h"

#include <QList>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

// The picker screen of one source: a row per option, the check mark on the option in effect and
// the note below. Choosing a row stores it; the screen stays.
class SourcePickerView : public QWidget
{
    Q_OBJECT
public:
    explicit SourcePickerView(SourcePickerModel* model, QWidget* parent = nullptr);

    QList<QPushButton*> optionRows() const { return m_rows; }

private:
    void refresh();

    SourcePickerModel* m_model;
    QList<QPushButton*> m_rows;
};

// The "Choose sources" section of the settings sheet: four rows that show the source in effect
// and open that source's picker. The settings sheet gives it the bases and what each said of
// itself, and calls reload() whenever those or the stored choices change.
class SourcesSectionView : public QWidget
{
    Q_OBJECT
public:
    SourcesSectionView(const QList<HomeBase>& bases, const QHash<QString, BaseInfo>& about,
                       QWidget* parent = nullptr);

    void reload(const QList<HomeBase>& bases, const QHash<QString, BaseInfo>& about);
    // Makes the picker screen of a row, for the settings sheet's navigation stack.
    SourcePickerView* makePicker(int row, QWidget* parent = nullptr) const;
    QList<QPushButton*> rowButtons() const { return m_rows; }

Q_SIGNALS:
    // A row was activated: the settings sheet pushes makePicker(row).
    void pickerRequested(int row);

private:
    void rebuild();

    QList<HomeBase> m_bases;
    QHash<QString, BaseInfo> m_about;
    QVBoxLayout* m_layout;
    QList<QPushButton*> m_rows;
};
