#include "mission/mail/SentSection.h"

#include "mission/ConnectorStyle.h"
#include "mission/MissionControlModel.h"
#include "mission/mail/MailListView.h"
#include "mission/mail/MailStyle.h"
#include "mission/mail/MessageRowActions.h"
#include "mission/mail/SentSectionModel.h"
#include "ui/BusySpinner.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

SentSection::SentSection(MissionControlModel& screen, QWidget* parent)
    : QWidget(parent), m_screen(screen), m_model(new SentSectionModel(screen.store(), this))
{
    setObjectName(QStringLiteral("SentSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QWidget(this);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(2, 0, 2, 6);
    headRow->setSpacing(6);
    m_header = MailStyle::headerLabel(QString(), head);
    m_header->setObjectName(QStringLiteral("SectionHeader"));
    headRow->addWidget(m_header);
    m_spinner = new BusySpinner(11, head);
    m_spinner->setColor(ConnectorStyle::dim());
    headRow->addWidget(m_spinner);
    m_checking = MailStyle::headerLabel(QStringLiteral("CHECKING"), head);
    m_checking->setObjectName(QStringLiteral("Checking"));
    QPalette p = m_checking->palette();
    p.setColor(QPalette::WindowText, Theme::secondaryColor());
    m_checking->setPalette(p);
    headRow->addWidget(m_checking);
    headRow->addStretch(1);
    column->addWidget(head);

    m_placeholderRow = ConnectorStyle::row(this, "EmptyRow");
    auto* emptyLayout = new QHBoxLayout(m_placeholderRow);
    emptyLayout->setContentsMargins(10, 8, 10, 8);
    m_placeholder =
        ConnectorStyle::label(QString(), Theme::font(13), ConnectorStyle::dim(), m_placeholderRow);
    m_placeholder->setWordWrap(true);
    emptyLayout->addWidget(m_placeholder, 1);
    column->addWidget(m_placeholderRow);

    m_list = new MailListView(m_model->items(), screen.store(), this);
    column->addWidget(m_list);

    m_footer = ConnectorStyle::label(QString(), Theme::font(11), Theme::secondaryColor(), this);
    m_footer->setObjectName(QStringLiteral("SentFooter"));
    m_footer->setWordWrap(true);
    m_footer->setContentsMargins(2, 6, 2, 0);
    column->addWidget(m_footer);

    // Sent rows never enter selection: a click reads.
    connect(m_list, &MailListView::rowClicked, this,
            [this](const Mission::Row& row) { MessageRowActions::read(row, m_screen, this); });
    connect(m_list, &MailListView::actionTriggered, this,
            [this](const Mission::Row& row, const RowAction& action) {
                MessageRowActions::perform(row, action, m_screen, this);
            });
    connect(m_list, &MailListView::photoClicked, this,
            [this](qint64 id) { MessageRowActions::showPhoto(id, m_screen, this); });
    connect(m_model, &SentSectionModel::changed, this, &SentSection::follow);
    follow();
}

bool SentSection::checkingShown() const
{
    return !m_checking->isHidden();
}

void SentSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_model->appeared();
}

void SentSection::follow()
{
    m_header->setText(m_model->headerText());
    const bool loading = m_model->loading();
    m_spinner->setVisible(loading);
    m_checking->setVisible(loading);
    const std::optional<QString> placeholder = m_model->placeholder();
    m_placeholderRow->setVisible(placeholder.has_value());
    m_placeholder->setText(placeholder.value_or(QString()));
    const std::optional<QString> footer = m_model->footer();
    m_footer->setVisible(footer.has_value());
    m_footer->setText(footer.value_or(QString()));
}
