#pragma once

#include <QPointer>
#include <QWidget>

class BlockText;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class SettingsModel;
class SourcesSectionView;

// The settings sheet's content: a navigation stack whose root is the settings form (Look, Links,
// Chats, Replies, Keyring, Other machines, Choose sources) and whose pushed pages are the source
// pickers and the keys and passwords page, under a bar with Back, the block-lettered title and
// Done. The form is built afresh from the model on every change it announces; what the user is
// typing lives in the model, so a rebuild keeps it.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsView(SettingsModel* model, QWidget* parent = nullptr);

    SettingsModel* model() const { return m_model; }
    QStackedWidget* stack() const { return m_stack; }
    QWidget* form() const;
    QLineEdit* pairLinkField() const;
    QPushButton* addButton() const;
    QPushButton* doneButton() const { return m_done; }
    SourcesSectionView* sourcesSection() const;
    // The page on top of the navigation stack.
    QWidget* currentPage() const;
    // Pushes the picker of a "Choose sources" row.
    void pushPicker(int row);
    // Pushes the page that keeps keys and passwords in the keyring.
    void pushKeyring();
    void pop();

    QSize sizeHint() const override;

Q_SIGNALS:
    // Done was pressed: the host closes the sheet.
    void doneRequested();

private:
    void rebuild();
    void updateBar();
    QWidget* buildLook(QWidget* parent);
    QWidget* buildLinks(QWidget* parent);
    QWidget* buildChats(QWidget* parent);
    QWidget* buildKeyring(QWidget* parent);
    QWidget* buildMachines(QWidget* parent);

    SettingsModel* m_model;
    QToolButton* m_back = nullptr;
    BlockText* m_title = nullptr;
    QPushButton* m_done = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_form;
    QPointer<QLineEdit> m_pairField;
    QPointer<QPushButton> m_addButton;
    QPointer<SourcesSectionView> m_sources;
};
