/*
 * Builds the add-connector sheet's widgets from an AddConnectorSheetModel and sends the user's
 * input back to it. open() wraps the view in a dialog, gives the model to that dialog and turns
 * the model's and view's signals into accept, reject or opening a page. build() creates the
 * widgets and ends by calling renderList() and renderForm(); after that, listChanged redraws only
 * the lists and formChanged only the error line and the add button. A theme change runs build()
 * again, with the typed text and the search restored from the model.
 */
#include "mission/AddConnectorSheetView.h"

#include "ui/Theme.h"
#include "mission/AddConnectorSheetModel.h"
#include "mission/ConnectorStyle.h"
#include "platform/UrlOpener.h"
#include "ui/BlockText.h"
#include "ui/ConnectorSearchField.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// One row of the sheet's lists: title over detail, then the tag at the far end.
void fillRow(QWidget* row, const QString& title, const QString& detail, const std::optional<QString>& tag)
{
    // The row must not have a layout yet, since this one is installed on it.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 2 + 6, 10, 2 + 6);
    layout->setSpacing(10);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel* titleLabel = ConnectorStyle::label(title, Theme::font(13, true), Theme::foreground(), row);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    lines->addWidget(titleLabel);
    // An empty detail gets no label, so such a row is one line high.
    if (!detail.isEmpty()) {
        QLabel* detailLabel = ConnectorStyle::label(detail, Theme::font(12), ConnectorStyle::dim(), row);
        detailLabel->setObjectName(QStringLiteral("rowDetail"));
        detailLabel->setWordWrap(true);
        lines->addWidget(detailLabel);
    }
    // The stretch of 1 gives the texts all the spare width, which pushes the tag to the far end.
    layout->addLayout(lines, 1);
    if (tag) {
        // The tint hangs on the exact text that renderList() passes for installed rows; change
        // both together.
        const QColor colour = *tag == u"Installed" ? Theme::tint() : ConnectorStyle::dim();
        QLabel* tagLabel = ConnectorStyle::label(*tag, Theme::font(12), colour, row);
        tagLabel->setObjectName(QStringLiteral("rowTag"));
        layout->addWidget(tagLabel);
    }
    // Mouse events go through the labels to the row, so a click on the text presses the button
    // beneath. This comes last because it reaches only labels that already exist.
    for (QLabel* l : row->findChildren<QLabel*>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A flat button does not normally paint its background, so the automatic fill with the palette's
// colour gives the row its panel look. Auto-default is off because a focused row would otherwise
// take over as the dialog's default button and Return would no longer mean Add.
QPushButton* panelButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoFillBackground(true);
    QPalette p = button->palette();
    p.setColor(QPalette::Button, Theme::panelBackground());
    p.setColor(QPalette::Window, Theme::panelBackground());
    button->setPalette(p);
    return button;
}

} // namespace

AddConnectorSheetView::AddConnectorSheetView(AddConnectorSheetModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("AddConnectorSheet"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(12);
    // Comes after m_layout is set, which build() fills, and before the connections, whose slots
    // use the widgets build() creates.
    build();
    connect(m_model, &AddConnectorSheetModel::listChanged, this, &AddConnectorSheetView::renderList);
    connect(m_model, &AddConnectorSheetModel::formChanged, this, &AddConnectorSheetView::renderForm);
    // The whole content follows a change of look; the model keeps what was typed.
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &AddConnectorSheetView::build);
}

// Returns at once with the dialog showing; the outcome arrives through signals. The pointer goes
// stale soon after the dialog finishes, so a caller that keeps it needs a QPointer.
QDialog* AddConnectorSheetView::open(AddConnectorSheetModel* model, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("AddConnectorDialog"));
    dialog->setWindowTitle(QStringLiteral("Add connector"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFixedSize(440, 560);
    // From here the model lives exactly as long as the dialog, and so does not need deleting by
    // the caller.
    model->setParent(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new AddConnectorSheetView(model, dialog);
    layout->addWidget(view);
    themedWindow(dialog);
    connect(view, &AddConnectorSheetView::cancelRequested, dialog, &QDialog::reject);
    connect(model, &AddConnectorSheetModel::dismissRequested, dialog, &QDialog::accept);
    connect(model, &AddConnectorSheetModel::openRequested, dialog,
            [](const QUrl& url) { UrlOpener::shared().openUrl(url); });
    // Both accept and reject end in finished. Deletion is deferred because the dialog is still
    // running its own code when it emits the signal.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
    return dialog;
}

void AddConnectorSheetView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; those do not ask for the catalogue again.
    if (!event->spontaneous())
        m_model->loadCatalog();
}

// Runs once from the constructor and again on each theme change, because colours and fonts are
// read while the widgets are made. It replaces the member pointers, so a widget obtained from an
// accessor such as nameField() should not be kept across a theme change.
void AddConnectorSheetView::build()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    m_layout->addWidget(BlockText::sectionHeading(QStringLiteral("Add connector"), this));

    m_hint = ConnectorStyle::label(AddConnectorSheetModel::headerText(), Theme::font(12),
                                   ConnectorStyle::dim(), this);
    m_hint->setObjectName(QStringLiteral("sheetHint"));
    m_hint->setWordWrap(true);
    m_layout->addWidget(m_hint);

    m_error = ConnectorStyle::label(QString(), Theme::font(12), Theme::warningText(Theme::current()), this);
    m_error->setObjectName(QStringLiteral("sheetError"));
    m_error->setWordWrap(true);
    m_layout->addWidget(m_error);

    m_search = new ConnectorSearchField(QStringLiteral("Search connectors"), this);
    // Set before connecting, so restoring the search cannot reach the model as a new one.
    m_search->setQuery(m_model->query());
    connect(m_search, &ConnectorSearchField::queryChanged, m_model, &AddConnectorSheetModel::setQuery);
    m_layout->addWidget(m_search);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width, so long texts wrap; with the horizontal bar off they
    // could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list lies on the sheet's own background.
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget(scroll);
    m_list->setObjectName(QStringLiteral("sheetList"));
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(1);
    // The list's layout has to be in place before this call, or the scroll area would not show its
    // contents properly.
    scroll->setWidget(m_list);
    // Only the scroll area stretches, so the fields and buttons stay in view however long the
    // lists get.
    m_layout->addWidget(scroll, 1);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setText(m_model->name());
    // textEdited fires for the user's typing but not for setText(), so filling the field above is
    // not echoed to the model.
    connect(m_name, &QLineEdit::textEdited, m_model, &AddConnectorSheetModel::setName);
    m_layout->addWidget(m_name);

    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("urlField"));
    m_url->setPlaceholderText(AddConnectorSheetModel::addressPlaceholder());
    m_url->setAccessibleName(QStringLiteral("Address"));
    m_url->setText(m_model->url());
    connect(m_url, &QLineEdit::textEdited, m_model, &AddConnectorSheetModel::setUrl);
    m_layout->addWidget(m_url);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Focus on Cancel does not make it the default button; Add keeps that role.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &AddConnectorSheetView::cancelRequested);
    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("addButton"));
    // Return adds, from any field.
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, m_model, &AddConnectorSheetModel::addTyped);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    m_layout->addLayout(buttons);

    // The signals report later changes only, so fresh widgets need the present state drawn once
    // here.
    renderList();
    renderForm();
}

void AddConnectorSheetView::renderList()
{
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately. Spacers and the final stretch have no widget and need only the delete.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A row may be the button being clicked right now.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<Connector> installed = m_model->installedShown();
    const QList<ConnectorOffer> apps = m_model->appsShown();
    const QList<ConnectorOffer> offers = m_model->offers();

    // Shown only when all three lists are empty; one match in any of them is enough to leave it
    // out.
    if (installed.isEmpty() && apps.isEmpty() && offers.isEmpty()) {
        QWidget* row = ConnectorStyle::row(m_list, "noMatchRow");
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 8, 10, 8);
        QLabel* text = ConnectorStyle::label(QStringLiteral("No connector matches. Add it by address below."),
                                             Theme::font(13), ConnectorStyle::dim(), row);
        text->setWordWrap(true);
        layout->addWidget(text);
        m_listLayout->addWidget(row);
    }
    auto heading = [this](const QString& text) {
        BlockText* h = BlockText::sectionHeading(text, m_list);
        h->setObjectName(QStringLiteral("sectionHeading"));
        m_listLayout->addSpacing(6);
        m_listLayout->addWidget(h);
    };
    if (!installed.isEmpty()) {
        heading(QStringLiteral("Installed"));
        for (const Connector& c : installed) {
            QWidget* row = ConnectorStyle::row(m_list, "installedRow");
            // Holds the connector's own name, its identity, while the row shows title(), which may
            // differ.
            row->setProperty("connector", c.name);
            fillRow(row, m_model->title(c), c.detail, QStringLiteral("Installed"));
            m_listLayout->addWidget(row);
        }
    }
    if (!apps.isEmpty()) {
        heading(QStringLiteral("Grok"));
        for (const ConnectorOffer& app : apps)
            m_listLayout->addWidget(offerButton(app, AddConnectorSheetModel::grokDetail(), QString(), true));
    }
    if (!offers.isEmpty()) {
        heading(m_model->offersHeading());
        for (const ConnectorOffer& offer : offers)
            m_listLayout->addWidget(offerButton(offer, offer.blurb.isEmpty() ? offer.urlKey() : offer.blurb,
                                                m_model->offerTag(offer).value_or(QString()), false));
    }
    // Takes up the leftover height, so a few rows stay together at the top.
    m_listLayout->addStretch(1);
}

// An empty tag means no tag, which is how renderList() passes on a missing offerTag().
QWidget* AddConnectorSheetView::offerButton(const ConnectorOffer& offer, const QString& detail,
                                            const QString& tag, bool app)
{
    QPushButton* button = panelButton(m_list);
    button->setObjectName(app ? QStringLiteral("appRow") : QStringLiteral("offerRow"));
    button->setProperty("offer", offer.name);
    // The button has no text of its own, only labels laid over it, so assistive tools need the
    // name set here.
    button->setAccessibleName(offer.title);
    fillRow(button, offer.title, detail, tag.isEmpty() ? std::nullopt : std::optional<QString>(tag));
    // A push button's size hint follows its own text, here empty, and ignores the layout inside
    // it. Must follow fillRow(), which installs that layout.
    button->setMinimumHeight(button->layout()->sizeHint().height());
    if (app) {
        connect(button, &QPushButton::clicked, m_model, &AddConnectorSheetModel::openGrokSite);
    } else {
        // Offers wait while an add runs; the Grok rows never do.
        button->setEnabled(!m_model->savingName());
        // The offer is captured by copy, as the list it came from is gone by the time of a click.
        connect(button, &QPushButton::clicked, m_model, [model = m_model, offer] { model->pick(offer); });
    }
    return button;
}

void AddConnectorSheetView::renderForm()
{
    const std::optional<QString> error = m_model->error();
    m_error->setText(error.value_or(QString()));
    // A hidden label takes no room in the layout, so without an error the list gets its space.
    m_error->setVisible(error.has_value());
    m_add->setText(m_model->addTitle());
    // Return does not click a disabled default button, so this one check covers both mouse and
    // keyboard.
    m_add->setEnabled(m_model->canAdd());
}
