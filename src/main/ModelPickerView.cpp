#include "main/ModelPickerView.h"

#include "main/ModelPicker.h"
#include "platform/Symbols.h"
#include "ui/BlockText.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QColor labelColor()
{
    return Theme::current() == ThemeMode::pro ? Theme::foreground(ThemeMode::pro) : Color::phosphor();
}

QColor rowBackground()
{
    return Theme::panelBackground();
}

QString colorCss(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QWidget* rowFrame(QWidget* parent)
{
    auto* row = new QFrame(parent);
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, rowBackground());
    row->setPalette(palette);
    return row;
}

} // namespace

ModelPickerView::ModelPickerView(ModelPickerModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setMinimumSize(460, 540);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::windowBackground());
    setPalette(palette);
    BlockTitle::apply(this, ModelPickerModel::listTitle());
    build();
    connect(m_model, &ModelPickerModel::infoChanged, this, &ModelPickerView::showPopover);
}

ModelPickerView::~ModelPickerView()
{
    // The popover goes down with the view; that is no user closing it.
    if (m_popover)
        disconnect(m_popover, &QObject::destroyed, m_model, nullptr);
}

void ModelPickerView::build()
{
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* cancel = new QPushButton(ModelPickerModel::cancelTitle(), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, m_model, &ModelPickerModel::cancel);
    bar->addWidget(cancel);
    bar->addStretch();
    bar->addWidget(new BlockText(ModelPickerModel::listTitle(), BlockTitle::kSize, this));
    bar->addStretch();
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* list = new QVBoxLayout(content);
    list->addWidget(BlockText::sectionHeading(m_model->title(), content));

    const QString labelCss =
        QStringLiteral("color: %1; text-align: left; border: none;").arg(colorCss(labelColor()));
    for (const ModelOption& option : m_model->models()) {
        QWidget* row = rowFrame(content);
        row->setObjectName(QStringLiteral("modelRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setSpacing(12);
        auto* choose = new QPushButton(option.label, row);
        choose->setObjectName(QStringLiteral("chooseButton"));
        choose->setFlat(true);
        choose->setFont(Theme::font(15, true));
        choose->setStyleSheet(labelCss);
        choose->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(choose, &QPushButton::clicked, m_model, [model = m_model, option] { model->choose(option); });
        auto* info = new QToolButton(row);
        info->setObjectName(QStringLiteral("infoButton"));
        info->setAutoRaise(true);
        info->setIcon(Symbols::icon(QStringLiteral("info.circle"), Theme::current() == ThemeMode::pro
                                                                       ? Theme::systemBlue()
                                                                       : Color::phosphor()));
        info->setIconSize(QSize(17, 17));
        info->setAccessibleName(ModelPickerModel::infoAccessibleName(option));
        connect(info, &QToolButton::clicked, m_model, [model = m_model, option] { model->showInfo(option); });
        m_infoButtons.insert(option.id, info);
        layout->addWidget(choose, 1);
        layout->addWidget(info);
        list->addWidget(row);
    }

    if (m_model->terminal()) {
        list->addSpacing(16);
        QWidget* row = rowFrame(content);
        row->setObjectName(QStringLiteral("terminalRow"));
        auto* layout = new QHBoxLayout(row);
        auto* terminal = new QPushButton(Symbols::icon(QStringLiteral("terminal"), labelColor()),
                                         ModelPickerModel::terminalTitle(), row);
        terminal->setObjectName(QStringLiteral("terminalButton"));
        terminal->setFont(Theme::font(15, true));
        terminal->setStyleSheet(labelCss);
        connect(terminal, &QPushButton::clicked, m_model, &ModelPickerModel::chooseTerminal);
        layout->addWidget(terminal);
        list->addWidget(row);
        auto* footer = new QLabel(ModelPickerModel::terminalFooter(), content);
        footer->setObjectName(QStringLiteral("terminalFooter"));
        footer->setFont(Theme::nsFont(11));
        footer->setWordWrap(true);
        footer->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(Theme::secondaryColor())));
        list->addWidget(footer);
    }
    list->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
}

void ModelPickerView::showPopover()
{
    if (m_popover) {
        // Replaced or closed by the model: its own closing must not write back.
        disconnect(m_popover, &QObject::destroyed, m_model, nullptr);
        m_popover->hide();
        m_popover->deleteLater();
        m_popover.clear();
    }
    const std::optional<ModelOption> option = m_model->info();
    if (!option)
        return;
    QToolButton* anchor = m_infoButtons.value(option->id);
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("modelInfo"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setAutoFillBackground(true);
    QPalette palette = popover->palette();
    palette.setColor(QPalette::Window, Theme::panelBackground());
    popover->setPalette(palette);
    popover->setFixedWidth(280);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(6);
    auto* title = new QLabel(option->label, popover);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::font(14, true));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(labelColor())));
    auto* text = new QLabel(ModelPickerModel::description(*option), popover);
    text->setObjectName(QStringLiteral("modelInfoText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(Theme::nsFont(13));
    const QColor secondary =
        Theme::current() == ThemeMode::pro ? Theme::secondaryColor() : Theme::mutedColor();
    text->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(secondary)));
    layout->addWidget(title);
    layout->addWidget(text);
    // Closing the popover by clicking elsewhere clears the model's description state.
    connect(popover, &QObject::destroyed, m_model,
            [model = m_model, row = *option] { model->setInfoFor(row, std::nullopt); });
    m_popover = popover;
    if (anchor)
        popover->move(anchor->mapToGlobal(QPoint(anchor->width(), anchor->height())));
    popover->show();
}
