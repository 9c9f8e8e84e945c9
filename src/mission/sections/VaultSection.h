#pragma once

#include <QWidget>

class QAbstractButton;

// The Vault screen's own part, under the search: "How this vault works", which opens the note that
// explains how the vault is organised.
class VaultSection : public QWidget
{
    Q_OBJECT
public:
    explicit VaultSection(QWidget* parent = nullptr);

    QAbstractButton* button() const { return m_button; }

private:
    QAbstractButton* m_button;
};
