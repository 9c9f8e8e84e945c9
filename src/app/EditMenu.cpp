#include "app/EditMenu.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

struct EditItem
{
    EditMenu::Command command;
    const char* text;
    QKeySequence::StandardKey key;
};

constexpr EditItem kEditItems[] = {
    {EditMenu::Command::undo, "&Undo", QKeySequence::Undo},
    {EditMenu::Command::redo, "&Redo", QKeySequence::Redo},
    {EditMenu::Command::cut, "Cu&t", QKeySequence::Cut},
    {EditMenu::Command::copy, "&Copy", QKeySequence::Copy},
    {EditMenu::Command::paste, "&Paste", QKeySequence::Paste},
    {EditMenu::Command::selectAll, "Select &All", QKeySequence::SelectAll},
};

// A spin box or an editable combo box edits through a line of its own.
QLineEdit* lineOf(QWidget* widget)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line;
    if (qobject_cast<QAbstractSpinBox*>(widget))
        return widget->findChild<QLineEdit*>();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    return nullptr;
}

bool clipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

bool allows(QWidget* field, EditMenu::Command command)
{
    using Command = EditMenu::Command;
    if (QLineEdit* line = lineOf(field)) {
        const bool editable = !line->isReadOnly();
        const bool echoed = line->echoMode() == QLineEdit::Normal;
        switch (command) {
        case Command::undo:
            return editable && line->isUndoAvailable();
        case Command::redo:
            return editable && line->isRedoAvailable();
        case Command::cut:
            return editable && echoed && line->hasSelectedText();
        case Command::copy:
            return echoed && line->hasSelectedText();
        case Command::paste:
            return editable && clipboardHasText();
        case Command::selectAll:
            return !line->text().isEmpty();
        }
    }
    QTextDocument* document = nullptr;
    bool readOnly = true;
    bool selection = false;
    bool canPaste = false;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        document = plain->document();
        readOnly = plain->isReadOnly();
        selection = plain->textCursor().hasSelection();
        canPaste = plain->canPaste();
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        document = rich->document();
        readOnly = rich->isReadOnly();
        selection = rich->textCursor().hasSelection();
        canPaste = rich->canPaste();
    }
    if (document) {
        switch (command) {
        case Command::undo:
            return !readOnly && document->isUndoAvailable();
        case Command::redo:
            return !readOnly && document->isRedoAvailable();
        case Command::cut:
            return !readOnly && selection;
        case Command::copy:
            return selection;
        case Command::paste:
            return !readOnly && canPaste;
        case Command::selectAll:
            return !document->isEmpty();
        }
    }
    // Selectable text shown in a label can be copied.
    if (auto* label = qobject_cast<QLabel*>(field))
        return command == Command::copy && label->hasSelectedText();
    return false;
}

} // namespace

EditMenu::EditMenu(QMenu* menu, QWidget* window) : QObject(menu), m_window(window)
{
    for (const EditItem& item : kEditItems) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setShortcut(QKeySequence(item.key));
        // Shown, not taken: the field with the focus answers the key itself.
        action->setShortcutContext(Qt::WidgetShortcut);
        const Command command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { run(command); });
        m_actions.append(action);
        if (command == Command::redo || command == Command::paste)
            menu->addSeparator();
    }
    connect(menu, &QMenu::aboutToShow, this, &EditMenu::update);
}

QAction* EditMenu::action(Command command) const
{
    return m_actions.value(qsizetype(command));
}

QWidget* EditMenu::field() const
{
    // While the menu is open it has the keyboard; the field is the one the window last focused.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window()->windowType() == Qt::Popup)
        focused = m_window ? m_window->focusWidget() : nullptr;
    return focused;
}

void EditMenu::update()
{
    QWidget* target = field();
    for (qsizetype i = 0; i < m_actions.size(); ++i)
        m_actions[i]->setEnabled(target && allows(target, Command(i)));
}

void EditMenu::run(Command command)
{
    QWidget* target = field();
    if (!target || !allows(target, command))
        return;
    if (auto* label = qobject_cast<QLabel*>(target)) {
        QGuiApplication::clipboard()->setText(label->selectedText());
        return;
    }
    const auto apply = [command](auto* field) {
        switch (command) {
        case Command::undo:
            field->undo();
            break;
        case Command::redo:
            field->redo();
            break;
        case Command::cut:
            field->cut();
            break;
        case Command::copy:
            field->copy();
            break;
        case Command::paste:
            field->paste();
            break;
        case Command::selectAll:
            field->selectAll();
            break;
        }
    };
    if (QLineEdit* line = lineOf(target))
        apply(line);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
        apply(plain);
    else if (auto* rich = qobject_cast<QTextEdit*>(target))
        apply(rich);
}
