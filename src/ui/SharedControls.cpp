#include "ui/SharedControls.h"

#include "ui/Theme.h"
#include "platform/Symbols.h"

#include <QAbstractButton>
#include <QToolButton>

QIcon clearButtonIcon()
{
    return Symbols::icon(QStringLiteral("xmark.circle.fill"), Theme::secondaryColor());
}

void actionLabel(QAbstractButton* button, const QString& title, const QString& systemImage)
{
    button->setText(title);
    // The symbol takes the button's text colour as it is now; callers restyle by labelling again.
    button->setIcon(Symbols::icon(systemImage, button->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(14, 14));
    if (auto* tool = qobject_cast<QToolButton*>(button))
        tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Theme::bindFont(button, 13, true);
}
