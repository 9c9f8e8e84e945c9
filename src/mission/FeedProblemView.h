#pragma once

#include <QWidget>

class MissionStore;
class QLabel;
class QPushButton;
class VaultPicker;

// What the screen shows before any feed has arrived while the store reports a problem: the problem
// in words and, as long as no vault is chosen on this device, the two ways to read a vault instead.
class FeedProblemView : public QWidget
{
    Q_OBJECT
public:
    FeedProblemView(MissionStore& store, VaultPicker& picker, QWidget* parent = nullptr);

    QString problem() const;
    QPushButton* sampleButton() const { return m_sample; }
    bool offersVault() const;

private:
    void follow();

    MissionStore& m_store;
    VaultPicker& m_picker;
    QLabel* m_problem = nullptr;
    QWidget* m_pickRows = nullptr;
    QPushButton* m_pick = nullptr;
    QPushButton* m_sample = nullptr;
};
