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
    layout->addWidget(m_label);
    setTitle(title);
    auto applyTheme = [this] {
        QPalette p = m_label->palette();
        p.setColor(QPalette::PlaceholderText, Theme::secondaryColor());
        p.setColor(QPalette::WindowText, Theme::secondaryColor());
        m_label->setPalette(p);
        m_label->setForegroundRole(QPalette::WindowText);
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
