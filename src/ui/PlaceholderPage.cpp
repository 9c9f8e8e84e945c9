#include "ui/PlaceholderPage.h"

#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlaceholderPage"));
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setForegroundRole(QPalette::PlaceholderText);
    layout->addStretch(1);
    layout->addWidget(m_label);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("PlaceholderDetail"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_detail->setContentsMargins(24, 8, 24, 0);
    m_detail->hide();
    layout->addWidget(m_detail);
    layout->addStretch(1);
    setTitle(title);
    auto applyTheme = [this] {
        QPalette p = m_label->palette();
        p.setColor(QPalette::PlaceholderText, Theme::secondaryColor());
        p.setColor(QPalette::WindowText, Theme::secondaryColor());
        m_label->setPalette(p);
        m_label->setForegroundRole(QPalette::WindowText);
        // The detail is read, not skimmed: the look's own text colour.
        QPalette d = m_detail->palette();
        d.setColor(QPalette::WindowText, Theme::foreground());
        m_detail->setPalette(d);
    };
    applyTheme();
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, applyTheme);
}

QString PlaceholderPage::title() const
{
    return m_label->text();
}

void PlaceholderPage::setTitle(const QString& title)
{
    m_label->setText(title);
}

QString PlaceholderPage::detail() const
{
    return m_detail->text();
}

void PlaceholderPage::setDetail(const QString& text)
{
    m_detail->setText(text);
    m_detail->setVisible(!text.isEmpty());
}
