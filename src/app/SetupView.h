#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class SetupViewModel;
class QLabel;
class QPushButton;

// text laid out at width in font, breaking lines between words or, for long words such as paths,
// anywhere; when it takes more than maxLines lines, its middle is replaced by "…" so that its
// beginning and end still show.
QString elideMiddleToLines(const QString& text, const QFont& font, int width, int maxLines);

// The first-run setup window's content: three steps (notes folder, Claude Code, phone), a note on
// the home base when this copy has none inside, and the Start button. Keeps the desktop's look in both
// themes; 440 wide, as tall as its content.
class SetupView : public QWidget
{
    Q_OBJECT
public:
    // Takes the model over.
    explicit SetupView(SetupViewModel* model, QWidget* parent = nullptr);

    SetupViewModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    // Escape closes the window, as it does a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();

    SetupViewModel* m_model;
    QLabel* m_icons[3];
    QWidget* m_notes;
    QPushButton* m_choose;
    QLabel* m_claude;
    QWidget* m_installRow;
    QPushButton* m_start;
    QWidget* m_notBundled;
};
