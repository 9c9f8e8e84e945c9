#include "ui/ConnectorSearchField.h"

#include "ui/Theme.h"
#include "platform/Symbols.h"
#include "ui/SharedControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// The glass: the muted colour of the look, which the prompt beside it reads in too.
QColor glassColor()
{
    return Theme::mutedColor();
}

} // namespace

ConnectorSearchField::ConnectorSearchField(const QString& prompt, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectorSearchField"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_glass = new QLabel(this);
    m_glass->setObjectName(QStringLiteral("searchGlass"));
    layout->addWidget(m_glass);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("searchEdit"));
    m_edit->setPlaceholderText(prompt);
    m_edit->setFrame(false);
    m_edit->setAccessibleName(prompt);
    Theme::bindFont(m_edit, 14);
    layout->addWidget(m_edit, 1);

    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setIconSize(QSize(14, 14));
    m_clear->setCursor(Qt::ArrowCursor);
    layout->addWidget(m_clear);

    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateClear();
        Q_EMIT queryChanged(text);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_edit->clear();
        updateClear();
        Q_EMIT queryChanged(QString());
    });
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &ConnectorSearchField::applyTheme);
    applyTheme();
    updateClear();
}

QString ConnectorSearchField::query() const
{
    return m_edit->text();
}

void ConnectorSearchField::setQuery(const QString& query)
{
    if (query != m_edit->text()) {
        const QSignalBlocker quiet(m_edit);
        m_edit->setText(query);
    }
    updateClear();
}

QString ConnectorSearchField::prompt() const
{
    return m_edit->placeholderText();
}

void ConnectorSearchField::applyTheme()
{
    m_glass->setPixmap(Symbols::icon(QStringLiteral("magnifyingglass"), glassColor()).pixmap(14, 14));
    m_clear->setIcon(clearButtonIcon());
}

void ConnectorSearchField::updateClear()
{
    m_clear->setVisible(!m_edit->text().isEmpty());
}
