#pragma once

#include <QWidget>

class PairViewModel;
class QLabel;
class QPushButton;
class QWidget;

// The pairing window's content: the QR code of the pairing link with two lines of explanation and
// a copy button, or a sentence saying what to do while there is no link. Keeps the desktop's look
// in both themes and is only as large as its content.
class PairView : public QWidget
{
    Q_OBJECT
public:
    // Takes the model over.
    explicit PairView(PairViewModel* model, QWidget* parent = nullptr);

    PairViewModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Escape closes the window, as it does a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();

    PairViewModel* m_model;
    QWidget* m_qr;
    QLabel* m_instruction;
    QLabel* m_warning;
    QPushButton* m_copy;
    QLabel* m_noLink;
};
