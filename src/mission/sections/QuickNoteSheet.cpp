#include "mission/sections/QuickNoteSheet.h"

#include "mission/sections/QuickNoteModel.h"
#include "ui/BlockText.h"
#include "ui/BusySpinner.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* barButton(const QString& title, bool bold, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(14, bold));
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; background: transparent; "
                       "padding: 4px 6px; } QToolButton:disabled { color: %2; }")
            .arg(Theme::tint().name(QColor::HexArgb), Theme::secondaryColor().name(QColor::HexArgb)));
    return button;
}

} // namespace

QuickNoteSheet::QuickNoteSheet(MissionNotes& notes, QWidget* parent)
    : QWidget(parent), m_model(new QuickNoteModel(notes, this))
{
    setObjectName(QStringLiteral("QuickNoteSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 8, 10, 8);
    m_cancel = barButton(QStringLiteral("Cancel"), false, bar);
    m_save = barButton(QStringLiteral("Save"), true, bar);
    m_spinner = new BusySpinner(14, bar);
    m_spinner->setColor(Theme::mutedColor());
    m_spinner->hide();
    barLayout->addWidget(m_cancel);
    barLayout->addStretch(1);
    barLayout->addWidget(new BlockText(QStringLiteral("New note"), BlockTitle::kSize, bar));
    barLayout->addStretch(1);
    barLayout->addWidget(m_spinner);
    barLayout->addWidget(m_save);
    layout->addWidget(bar);

    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("QuickNoteEditor"));
    m_editor->setFont(Theme::font(15));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; padding: 0 12px; }")
            .arg(Theme::rowBackground().name(QColor::HexArgb), Theme::foreground().name(QColor::HexArgb)));
    layout->addWidget(m_editor, 1);

    connect(m_editor, &QPlainTextEdit::textChanged, m_model,
            [this] { m_model->setText(m_editor->toPlainText()); });
    connect(m_save, &QToolButton::clicked, m_model, &QuickNoteModel::save);
    connect(m_cancel, &QToolButton::clicked, this, &QuickNoteSheet::dismissed);
    connect(m_model, &QuickNoteModel::saved, this, &QuickNoteSheet::dismissed);
    connect(m_model, &QuickNoteModel::textChanged, this, &QuickNoteSheet::sync);
    connect(m_model, &QuickNoteModel::savingChanged, this, &QuickNoteSheet::sync);
    setFocusProxy(m_editor);
    sync();
}

void QuickNoteSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Typing goes into the editor at once.
    m_editor->setFocus(Qt::OtherFocusReason);
}

void QuickNoteSheet::sync()
{
    m_save->setEnabled(m_model->canSave());
    m_save->setVisible(!m_model->saving());
    m_spinner->setVisible(m_model->saving());
}
