/*
 * Turns the connectors model into a column of widgets and passes clicks and typed text back to
 * that model, keeping no connector state of its own. The fixed frame (header, search field, rows
 * container, add row) is built once per theme, because colours and fonts are read while widgets
 * are created. A change in the model refreshes the texts in that frame and recreates the rows
 * inside it. Input goes the other way: handlers call the model, and the screen follows when its
 * signals come back. The add sheet works alike, opening and closing on the model's adding state.
 */
#include "mission/ConnectorsSectionView.h"

#include "ui/Theme.h"
#include "mission/AddConnectorSheetView.h"
#include "mission/ConnectorHealthStore.h"
#include "mission/ConnectorStyle.h"
#include "mission/ConnectorsSectionModel.h"
#include "ui/BlockText.h"
#include "ui/ConnectorSearchField.h"
#include "ui/SharedControls.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// A button without a bezel whose content is laid out inside it; the labels let clicks through. No
// style sheet: under one, the labels inside would lose the colours they are given.
QPushButton* bezelFreeButton(QWidget* parent, const char* objectName)
{
    // Auto-default is on by default for push buttons inside a dialog, where Enter would press one,
    // so it is switched off here.
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1StringView(objectName));
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Finds the labels at any depth, but only those that exist at the time of the call, so call it
// after the content has been added. Without it a label would lie over the button and take the
// mouse from it.
void letClicksThrough(QWidget* widget)
{
    for (QLabel* l : widget->findChildren<QLabel*>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

ConnectorsSectionView::ConnectorsSectionView(ConnectorsSectionModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("ConnectorsSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // The first build ends in a render, so the widgets the signal handlers write to exist before
    // any signal is connected.
    build();
    connect(m_model, &ConnectorsSectionModel::changed, this, &ConnectorsSectionView::render);
    connect(m_model, &ConnectorsSectionModel::addingChanged, this, &ConnectorsSectionView::showSheet);
    // A theme change needs the full build, not just a render: the header, search and add rows hold
    // colours taken when they were created.
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &ConnectorsSectionView::build);
}

void ConnectorsSectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the section comes on screen again (not when its window merely comes back).
    if (!event->spontaneous())
        m_model->appeared();
}

// Runs at construction and again on each theme change. It empties the column, creates the frame
// anew and points the members at the new widgets, so pointers to the old ones, such as an earlier
// result of searchField() or addButton(), must not be kept across a theme change.
void ConnectorsSectionView::build()
{
    // takeAt hands over the layout item but not its widget, so both are disposed of here. The
    // closing stretch is an item without a widget. Deletion of widgets waits for the event loop,
    // hence the hide, which takes the old ones off the screen at once. What lies inside them, the
    // connector rows included, goes with its parent.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    // Header: the title and the health counts; a click asks for a fresh check.
    m_header = bezelFreeButton(this, "connectorsHeader");
    m_header->setAccessibleName(QStringLiteral("Connectors"));
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 4, 0, 4);
    header->setSpacing(8);
    auto* title = new BlockText(QStringLiteral("Connectors"), 12, m_header);
    title->setContentsMargins(0, 0, 0, 2);
    // Set by hand, since letClicksThrough reaches QLabel objects and the title is created as a
    // BlockText.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->addWidget(title, 0, Qt::AlignVCenter);
    m_connected = ConnectorStyle::label(QString(), Theme::font(11), Theme::tint(), m_header);
    m_connected->setObjectName(QStringLiteral("connectedCount"));
    header->addWidget(m_connected, 0, Qt::AlignVCenter);
    m_failing =
        ConnectorStyle::label(QString(), Theme::font(11), Theme::warningText(Theme::current()), m_header);
    m_failing->setObjectName(QStringLiteral("failingCount"));
    header->addWidget(m_failing, 0, Qt::AlignVCenter);
    header->addStretch(1);
    letClicksThrough(m_header);
    m_header->setMinimumHeight(header->sizeHint().height());
    connect(m_header, &QPushButton::clicked, m_model, &ConnectorsSectionModel::refreshHealth);
    m_layout->addWidget(m_header);

    m_searchRow = ConnectorStyle::row(this, "searchRow");
    auto* searchLayout = new QHBoxLayout(m_searchRow);
    searchLayout->setContentsMargins(10, 6, 10, 6);
    m_search = new ConnectorSearchField(QStringLiteral("Search connectors"), m_searchRow);
    // The query lives in the model, so a rebuilt field gets back what was typed. It is filled
    // before the signal is connected, so this does not report back as input.
    m_search->setQuery(m_model->query());
    connect(m_search, &ConnectorSearchField::queryChanged, m_model, &ConnectorsSectionModel::setQuery);
    searchLayout->addWidget(m_search);
    m_layout->addWidget(m_searchRow);

    m_rows = new QWidget(this);
    m_rows->setObjectName(QStringLiteral("connectorRows"));
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(1);
    m_layout->addWidget(m_rows);

    QWidget* addRow = ConnectorStyle::row(this, "addRow");
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(10, 6, 10, 6);
    m_add = new QPushButton(addRow);
    m_add->setObjectName(QStringLiteral("addConnector"));
    m_add->setFlat(true);
    m_add->setAutoDefault(false);
    m_add->setCursor(Qt::PointingHandCursor);
    // The tint comes from the palette, not from a style sheet.
    QPalette addPalette = m_add->palette();
    addPalette.setColor(QPalette::ButtonText, Theme::tint());
    m_add->setPalette(addPalette);
    actionLabel(m_add, QStringLiteral("Add"), QStringLiteral("plus"));
    // The click only sets the state in the model; the sheet itself opens in showSheet once
    // addingChanged arrives.
    connect(m_add, &QPushButton::clicked, m_model, [model = m_model] { model->setAdding(true); });
    addLayout->addWidget(m_add);
    addLayout->addStretch(1);
    m_layout->addWidget(addRow);
    // Takes up spare height, so the rows stay together at the top when the host is taller than
    // they are.
    m_layout->addStretch(1);

    // The new labels are empty and the rows container has no rows until this call.
    render();
}

// Brings everything that depends on the model up to date within the existing frame; it needs build
// to have run.
void ConnectorsSectionView::render()
{
    renderHeader();
    // Counts all servers, not those matching the query, so a search that finds nothing does not
    // hide the field it was typed into. With one server the row is hidden, with two it shows.
    m_searchRow->setVisible(m_model->servers().size() >= 2);
    m_search->setQuery(m_model->query());
    renderRows();
}

// A count without a value hides its label, so it leaves no gap between the title and the other
// count.
void ConnectorsSectionView::renderHeader()
{
    const std::optional<QString> connected = m_model->connectedText();
    const std::optional<QString> failing = m_model->failingText();
    m_connected->setText(connected.value_or(QString()));
    m_connected->setVisible(connected.has_value());
    m_failing->setText(failing.value_or(QString()));
    m_failing->setVisible(failing.has_value());
}

// Recreates the rows from scratch in a fixed order: failing servers, status, no-match note,
// connectors. Nothing is carried over from the old rows, so anything that must survive a change
// belongs in the model.
void ConnectorsSectionView::renderRows()
{
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The button being clicked may be among them.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (!m_model->failing().isEmpty())
        m_rowsLayout->addWidget(failingBlock());

    if (const std::optional<QString> status = m_model->statusText()) {
        QPushButton* row = bezelFreeButton(m_rows, "statusRow");
        // A flat button paints no face of its own while at rest, so the panel colour has to come
        // from the automatic background fill.
        row->setAutoFillBackground(true);
        QPalette p = row->palette();
        p.setColor(QPalette::Button, Theme::panelBackground());
        p.setColor(QPalette::Window, Theme::panelBackground());
        row->setPalette(p);
        // Only a note answers a click (it loads again); the waiting texts do not.
        const bool tappable = m_model->note().has_value();
        // Cursor and focus only show whether a click is of use. The row stays enabled, and its
        // click is connected in both cases, so noteTapped also gets clicks made while there is no
        // note.
        row->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        row->setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 8, 10, 8);
        QLabel* text = ConnectorStyle::label(*status, Theme::font(13), ConnectorStyle::dim(), row);
        text->setObjectName(QStringLiteral("statusText"));
        text->setWordWrap(true);
        layout->addWidget(text);
        letClicksThrough(row);
        row->setMinimumHeight(layout->sizeHint().height());
        row->setAccessibleName(*status);
        connect(row, &QPushButton::clicked, m_model, &ConnectorsSectionModel::noteTapped);
        m_rowsLayout->addWidget(row);
    }

    if (const std::optional<QString> noMatch = m_model->noMatchText()) {
        QWidget* row = ConnectorStyle::row(m_rows, "noMatchRow");
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 8, 10, 8);
        QLabel* text = ConnectorStyle::label(*noMatch, Theme::font(13), ConnectorStyle::dim(), row);
        text->setObjectName(QStringLiteral("noMatchText"));
        text->setWordWrap(true);
        layout->addWidget(text);
        m_rowsLayout->addWidget(row);
    }

    for (const Connector& c : m_model->visibleServers())
        m_rowsLayout->addWidget(connectorRow(c));
}

// Puts all failing servers into one block, a line each: name "notes" with reason "timed out" reads
// "notes: timed out". The caller skips the call when the list is empty, so no empty block appears.
QWidget* ConnectorsSectionView::failingBlock()
{
    QWidget* block = ConnectorStyle::row(m_rows, "failingBlock");
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(10, 8, 10, 8);
    lines->setSpacing(6);
    for (const ConnectorHealth::Server& s : m_model->failing()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel* text = ConnectorStyle::label(s.name + QStringLiteral(": ") + s.why, Theme::font(12),
                                             Theme::warningText(Theme::current()), block);
        text->setObjectName(QStringLiteral("failingLine"));
        text->setWordWrap(true);
        line->addWidget(text, 1, Qt::AlignVCenter);
        line->addSpacing(4);
        // The reason text decides: a failure that signing in would not cure gets its line without
        // a button.
        if (ConnectorsSectionModel::needsSignIn(s.why))
            line->addWidget(signInButton(s.name, false, block), 0, Qt::AlignVCenter);
        lines->addLayout(line);
    }
    return block;
}

// Builds one row from two separate buttons: a wide one, holding dot, name, detail and state, that
// toggles the connector, and beside it, if needed, the sign-in button. They are siblings, so
// pressing sign-in does not toggle as well.
QWidget* ConnectorsSectionView::connectorRow(const Connector& connector)
{
    QWidget* row = ConnectorStyle::row(m_rows, "connectorRow");
    // All rows share one object name; this property tells which connector a row stands for.
    row->setProperty("connector", connector.name);
    // Used for both the row and its button, for example "notes, on". The button has no text of its
    // own, so without this it would have no accessible name.
    const QString said =
        connector.name + (connector.enabled ? QStringLiteral(", on") : QStringLiteral(", off"));
    row->setAccessibleName(said);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(10);

    QPushButton* toggle = bezelFreeButton(row, "switchButton");
    toggle->setAccessibleName(said);
    // Read once while the row is drawn; a later change in canPress shows only after the next
    // render.
    toggle->setEnabled(m_model->canPress());
    auto* inner = new QHBoxLayout(toggle);
    inner->setContentsMargins(0, 2, 0, 2);
    inner->setSpacing(10);
    inner->addWidget(
        ConnectorStyle::dot(connector.enabled ? Theme::tint() : Theme::secondaryColor(), 7, toggle), 0,
        Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel* name = ConnectorStyle::label(connector.name, Theme::font(13, true), Theme::foreground(), toggle);
    name->setObjectName(QStringLiteral("connectorName"));
    lines->addWidget(name);
    // Without a detail no label is added, so the name stands alone, centred against the dot.
    if (!connector.detail.isEmpty()) {
        QLabel* detail =
            ConnectorStyle::label(connector.detail, Theme::font(12), ConnectorStyle::dim(), toggle);
        detail->setObjectName(QStringLiteral("connectorDetail"));
        lines->addWidget(detail);
    }
    // The stretch gives the spare width to the texts, which pushes the state to the right edge.
    inner->addLayout(lines, 1);
    inner->addSpacing(4);
    QLabel* state = ConnectorStyle::label(m_model->stateText(connector), Theme::font(12),
                                          connector.enabled ? Theme::tint() : ConnectorStyle::dim(), toggle);
    state->setObjectName(QStringLiteral("stateText"));
    inner->addWidget(state, 0, Qt::AlignVCenter);
    letClicksThrough(toggle);
    // A button sizes itself by its own text, not by what is laid out inside it.
    toggle->setMinimumHeight(inner->sizeHint().height());
    // The connector is captured by value, because the click comes long after the loop's reference
    // has ended. The model thus receives the connector as it was drawn.
    connect(toggle, &QPushButton::clicked, m_model,
            [model = m_model, connector] { model->toggle(connector); });
    layout->addWidget(toggle, 1);

    // Same test as in failingBlock, here on the health reason looked up by name, so a server can
    // offer sign-in in both places.
    if (ConnectorsSectionModel::needsSignIn(m_model->why(connector.name)))
        layout->addWidget(signInButton(connector.name, true, row), 0, Qt::AlignVCenter);
    return row;
}

// Makes the sign-in button for both places: plain for a connector row, with the platform's usual
// bezel for the failing block. Title and enabled state come from the model at the time of drawing.
QPushButton* ConnectorsSectionView::signInButton(const QString& name, bool plain, QWidget* parent)
{
    QPushButton* button = nullptr;
    if (plain) {
        button = bezelFreeButton(parent, "signInButton");
        // Orange text on the row, no bezel.
        QPalette p = button->palette();
        // Setting a role without a group covers all groups, the disabled one included, so the dim
        // colour must be set after it or it would be overwritten.
        p.setColor(QPalette::ButtonText, Theme::warningText(Theme::current()));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, ConnectorStyle::dim());
        button->setPalette(p);
    } else {
        button = new QPushButton(parent);
        button->setObjectName(QStringLiteral("signInButton"));
        button->setAutoDefault(false);
    }
    button->setProperty("connector", name);
    button->setText(m_model->signInTitle(name));
    button->setFont(Theme::font(12, true));
    button->setEnabled(m_model->canPress());
    // The lambda keeps its own copy of the name, as the reference passed in may point into a list
    // that is later replaced.
    connect(button, &QPushButton::clicked, m_model, [model = m_model, name] { model->signIn(name); });
    return button;
}

// Follows the model's adding state in both directions. The guarded pointer turns null by itself
// when the dialog is destroyed, so it can be tested here at any time.
void ConnectorsSectionView::showSheet(bool shown)
{
    if (!shown) {
        // Closing makes the dialog emit finished, which sets adding to false once more; by then
        // the model has already left that state.
        if (m_sheet)
            m_sheet->close();
        return;
    }
    if (m_sheet)
        return;
    QDialog* dialog = AddConnectorSheetView::open(m_model->makeAddSheet(nullptr), this);
    m_sheet = dialog;
    // However the sheet closes (Cancel, Escape, an add), the section stops adding.
    connect(dialog, &QDialog::finished, m_model, [model = m_model] { model->setAdding(false); });
}
