#include "sidebar/SidebarSearchField.h"

#include "platform/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// The glass and the clear button: the look's muted text, like the prompt beside them.
QColor iconColour(ThemeMode mode)
{
    return Theme::mutedColor(mode);
}

} // namespace

SidebarSearchField::SidebarSearchField(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SidebarSearch"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 8, 4);
    layout->setSpacing(8);
    m_glass = new QLabel(this);
    m_glass->setFixedSize(16, 16);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Search titles"));
    m_field->setAccessibleName(QStringLiteral("Search titles"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setIconSize(QSize(14, 14));
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    m_clear->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_glass);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_clear);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateClear();
        Q_EMIT textEdited(text);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_field->clear();
        updateClear();
        Q_EMIT textEdited(QString());
    });
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &SidebarSearchField::applyTheme);
    applyTheme();
    updateClear();
}

QString SidebarSearchField::text() const
{
    return m_field->text();
}

void SidebarSearchField::setText(const QString& text)
{
    if (m_field->text() != text)
        m_field->setText(text);
    updateClear();
}

void SidebarSearchField::updateClear()
{
    m_clear->setVisible(!m_field->text().isEmpty());
}

void SidebarSearchField::applyTheme()
{
    const ThemeMode mode = Theme::current();
    const QColor icons = iconColour(mode);
    m_glass->setPixmap(Symbols::icon(QStringLiteral("magnifyingglass"), icons).pixmap(16, 16));
    m_clear->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), icons));
    m_field->setFont(Theme::font(mode, 15, false));
    QPalette p = m_field->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Theme::foreground(mode));
    QColor placeholder = icons;
    p.setColor(QPalette::PlaceholderText, placeholder);
    m_field->setPalette(p);
}
