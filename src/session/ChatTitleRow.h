#pragma once

#include <QAbstractButton>
#include <QWidget>

class BranchMenuModel;
class BranchPill;
class ChatHeaderModel;

// The title row of the chat screen's toolbar: the title as a button that opens "Rename chat"
// ("Naming…" while a title is being made), and the branch control of a chat on its own branch.
class ChatTitleRow : public QWidget
{
    Q_OBJECT
public:
    ChatTitleRow(ChatHeaderModel& header, BranchMenuModel& branch, QWidget* parent = nullptr);

    QAbstractButton* titleButton() const { return m_title; }
    BranchPill* branchPill() const { return m_pill; }

private:
    void refresh();

    ChatHeaderModel& m_header;
    BranchMenuModel& m_branch;
    QAbstractButton* m_title = nullptr;
    BranchPill* m_pill = nullptr;
};
