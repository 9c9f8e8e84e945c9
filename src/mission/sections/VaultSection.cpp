#include "mission/sections/VaultSection.h"

#include "mission/sections/NoteLink.h"
#include "mission/sections/SectionKit.h"
#include "platform/UrlOpener.h"
#include "ui/BlockText.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QVBoxLayout>

VaultSection::VaultSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VaultSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(SectionKit::sectionHeader(QStringLiteral("Vault"), this));
    m_button = SectionKit::rowButton(QStringLiteral("How this vault works"), QStringLiteral("map"), 13,
                                     Theme::isPro() ? Theme::systemBlue() : Color::phosphor(), this);
    m_button->setObjectName(QStringLiteral("HowThisVaultWorks"));
    layout->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, [] {
        // The vault's name is read at the tap: the folder kept now.
        UrlOpener::shared().openUrl(obsidianURL(QStringLiteral("System/Second Brain Architecture")));
    });
}
