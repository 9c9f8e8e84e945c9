#include "app/MacRootView.h"

#include "app/MacRootModel.h"
#include "app/TarnvaleApp.h"
#include "app/ThemeMode.h"
#include "main/ContentView.h"
#include "main/ContentViewWidget.h"
#include "main/MacSystemLink.h"
#include "platform/Symbols.h"
#include "ui/BlockText.h"
#include "ui/SectionStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr int kIconFrame = 22;

QFont systemFont(qreal size, QFont::Weight weight)
{
    return Theme::systemFont(size, weight);
}

// A number on a coloured rectangle: 6 points of space left and right, 1 above and below.
QLabel* pill(const QString& text, const QColor& background, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(11, QFont::DemiBold));
    label->setContentsMargins(6, 1, 6, 1);
    label->setAutoFillBackground(true);
    const bool pro = Theme::isPro();
    QPalette p = label->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, pro ? QColor(Qt::white) : QColor(Qt::black));
    label->setPalette(p);
    return label;
}

QColor accent()
{
    return Theme::isPro() ? Theme::systemBlue() : Color::phosphor();
}

// A symbol drawn at 16 × 16 for a label. Every row of every sidebar asks for the same few, and
// drawing one means shaping a glyph of the symbol font: each is drawn once per colour.
QPixmap symbolPixmap(const QString& symbol, const QColor& colour)
{
    // Kept for the whole process, never torn down after the application object is gone.
    static auto* const drawn = new QHash<QString, QPixmap>;
    const QString key =
        symbol + u'\x1f' + colour.name(QColor::HexArgb) + u'\x1f' + QString::number(qApp->devicePixelRatio());
    auto found = drawn->constFind(key);
    if (found == drawn->constEnd())
        found = drawn->insert(key, Symbols::icon(symbol, colour).pixmap(16, 16));
    return *found;
}

} // namespace

MacRootView::MacRootView(QWidget* parent) : QWidget(parent)
{
    m_model = new MacRootModel(this);
    build();
}

MacRootView::MacRootView(MacRootModel& model, QWidget* parent) : QWidget(parent), m_model(&model)
{
    build();
}

void MacRootView::build()
{
    setObjectName(QStringLiteral("MacRootView"));
    m_content = new ContentView(&m_model->bindings(), this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    m_sidebar = new QWidget(split);
    m_sidebar->setObjectName(QStringLiteral("MacRootSidebar"));
    m_sidebar->setAutoFillBackground(true);
    m_sidebar->setMinimumWidth(kSidebarMinWidth);
    m_sidebar->setMaximumWidth(kSidebarMaxWidth);
    auto* column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(m_sidebar);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 14, 14, 14);
    auto* title = new BlockText(QStringLiteral("DUNMERE"), 16, header);
    title->setObjectName(QStringLiteral("MacRootTitle"));
    headerLayout->addWidget(title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    headerLayout->addStretch(1);
    column->addWidget(header);

    m_list = new QListWidget(m_sidebar);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    column->addWidget(m_list, 1);

    m_settingsLine = new QWidget(m_sidebar);
    m_settingsLine->setFixedHeight(1);
    m_settingsLine->setAutoFillBackground(true);
    column->addWidget(m_settingsLine);

    m_settingsButton = new QPushButton(m_sidebar);
    m_settingsButton->setFlat(true);
    m_settingsButton->setAccessibleName(QStringLiteral("Settings"));
    m_settingsButton->setCursor(Qt::PointingHandCursor);
    auto* buttonRow = new QHBoxLayout(m_settingsButton);
    buttonRow->setContentsMargins(14, 10, 14, 10);
    buttonRow->setSpacing(10);
    auto* gear = new QLabel(m_settingsButton);
    gear->setObjectName(QStringLiteral("SettingsIcon"));
    gear->setFixedWidth(kIconFrame);
    gear->setAlignment(Qt::AlignCenter);
    gear->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* settingsText = new BlockText(QStringLiteral("Settings"), 13, m_settingsButton);
    settingsText->setAttribute(Qt::WA_TransparentForMouseEvents);
    buttonRow->addWidget(gear);
    buttonRow->addWidget(settingsText);
    buttonRow->addStretch(1);
    m_settingsButton->setMinimumHeight(settingsText->sizeHint().height() + 20);
    column->addWidget(m_settingsButton);

    m_contentWidget = new ContentViewWidget(*m_content, split);
    split->addWidget(m_sidebar);
    split->addWidget(m_contentWidget);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({kSidebarIdealWidth, 900});

    new MacSystemLink(*m_content);

    connect(m_settingsButton, &QPushButton::clicked, this, [this] { m_model->openSettings(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_updatingList)
            return;
        const QList<QListWidgetItem*> chosen = m_list->selectedItems();
        if (chosen.isEmpty()) {
            // One screen is always selected: a gesture that clears the selection changes nothing.
            selectCurrentRow();
            return;
        }
        m_model->select(static_cast<MissionSection>(chosen.first()->data(Qt::UserRole).toInt()));
    });
    connect(m_model, &MacRootModel::selectionChanged, this, &MacRootView::selectCurrentRow);
    connect(m_model, &MacRootModel::sectionsChanged, this, &MacRootView::rebuildRows);
    connect(m_model, &MacRootModel::badgesChanged, this, &MacRootView::rebuildRows);
    connect(m_model, &MacRootModel::connectorHealthChanged, this, &MacRootView::rebuildRows);
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &MacRootView::applyTheme);

    applyPalette();
    rebuildRows();
}

void MacRootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->viewShown();
}

void MacRootView::rebuildRows()
{
    m_updatingList = true;
    m_list->clear();
    const bool pro = Theme::isPro();
    const QColor titleColour = pro ? palette().color(QPalette::Text) : Color::phosphor();
    const QFont titleFont = systemFont(13, QFont::Medium);
    const QMap<MissionSection, QString>& icons = sectionIcons();
    for (MissionSection s : m_model->sections()) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, int(s));
        item->setData(Qt::AccessibleTextRole, title(s));

        auto* row = new QWidget(m_list);
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 3, 8, 3);
        h->setSpacing(10);
        auto* icon = new QLabel(row);
        icon->setFixedWidth(kIconFrame);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(symbolPixmap(icons.value(s, QStringLiteral("circle")), sectionColor(s)));
        auto* name = new QLabel(title(s), row);
        name->setObjectName(QStringLiteral("SectionTitle"));
        name->setTextFormat(Qt::PlainText);
        name->setFont(titleFont);
        QPalette np = name->palette();
        np.setColor(QPalette::WindowText, titleColour);
        name->setPalette(np);
        h->addWidget(icon);
        h->addWidget(name);
        h->addStretch(1);

        if (s == MissionSection::connectors) {
            if (const std::optional<ConnectorHealth>& health = m_model->connectorHealth()) {
                auto* group = new QWidget(row);
                group->setObjectName(QStringLiteral("ConnectorPills"));
                auto* g = new QHBoxLayout(group);
                g->setContentsMargins(0, 0, 0, 0);
                g->setSpacing(4);
                g->addWidget(pill(QString::number(health->connected), accent(), group));
                if (health->failing >= 1)
                    g->addWidget(pill(QString::number(health->failing), Color::warningOrange(), group));
                const QString summary = MacRootModel::connectorSummary(*health);
                group->setToolTip(summary);
                group->setAccessibleName(summary);
                h->addWidget(group);
            }
        }
        if (const std::optional<int> count = m_model->badge(s)) {
            QLabel* badge = pill(QString::number(*count),
                                 s == MissionSection::agents ? Color::warningOrange() : accent(), row);
            badge->setObjectName(QStringLiteral("SectionBadge"));
            h->addWidget(badge);
        }
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    m_updatingList = false;
    selectCurrentRow();
}

void MacRootView::selectCurrentRow()
{
    m_updatingList = true;
    const MissionSection selected = m_model->selection();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const bool isSelected = static_cast<MissionSection>(item->data(Qt::UserRole).toInt()) == selected;
        item->setSelected(isSelected);
        if (isSelected)
            m_list->setCurrentItem(item);
    }
    m_updatingList = false;
}

void MacRootView::applyTheme()
{
    applyPalette();
    // The rows' colours and pills follow the look.
    rebuildRows();
}

void MacRootView::applyPalette()
{
    const ThemeMode mode = Theme::current();
    QPalette p = m_sidebar->palette();
    p.setColor(QPalette::Window, mode == ThemeMode::pro ? Theme::windowBackground(mode) : QColor(Qt::black));
    m_sidebar->setPalette(p);
    QPalette lp = m_settingsLine->palette();
    lp.setColor(QPalette::Window, Theme::secondaryColor());
    m_settingsLine->setPalette(lp);
    QColor gearColour = Theme::secondaryColor();
    if (mode == ThemeMode::dos) {
        gearColour = Color::phosphor();
        gearColour.setAlphaF(0.65f);
    }
    if (auto* gear = m_settingsButton->findChild<QLabel*>(QStringLiteral("SettingsIcon")))
        gear->setPixmap(symbolPixmap(QStringLiteral("gearshape.fill"), gearColour));
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, Qt::transparent);
    // A tinted selection keeps the row's own title colour readable in both looks.
    QColor highlight = mode == ThemeMode::pro ? Theme::systemBlue() : Color::phosphor();
    highlight.setAlphaF(mode == ThemeMode::pro ? 0.22f : 0.18f);
    listPalette.setColor(QPalette::Highlight, highlight);
    m_list->setPalette(listPalette);
}

QWidget* makeMacRootView(QWidget* parent)
{
    auto* root = new MacRootView(parent);
    // The app's own links (from widgets, notifications, later launches) arrive at this content.
    if (TarnvaleApp* app = TarnvaleApp::current()) {
        ContentView* content = &root->content();
        app->setLinkHandler(
            content, [content](const QUrl& link) { content->openURL(link.toString(QUrl::FullyEncoded)); });
    }
    return root;
}
