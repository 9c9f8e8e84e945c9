/*
 * Builds the address bar and the page area and keeps both in step with the pane's signals. User
 * input goes to the pane through setField(), open() and close(); the pane answers with signals,
 * and the widgets change on those. updatePage() turns the pane's page kind into one visible
 * widget, creating or deleting the local and remote views as needed, and ends in updateFailure(),
 * which lays the failure sentence over the result. The first show event starts the pane's loading.
 */
#include "panes/PreviewPaneWidget.h"

#include "panes/PreviewPane.h"
#include "panes/PreviewWeb.h"
#include "panes/RemotePage.h"
#include "panes/RemotePageWidget.h"
#include "platform/Symbols.h"
#include "platform/WebView.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kFootnote = 10;
constexpr qreal kBarHeight = 44;

QToolButton* barButton(const QString& symbol, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(symbol));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

QProgressBar* makeSpinner(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // An equal minimum and maximum of 0 makes Qt draw a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(28, 8);
    return bar;
}

} // namespace

PreviewPaneWidget::PreviewPaneWidget(PreviewPane* pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    // From here the pane is destroyed together with this widget, so m_pane stays valid for the
    // callbacks below.
    pane->setParent(this);
    setObjectName(QStringLiteral("PreviewPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    barLayout->setSpacing(8);
    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("PreviewAddress"));
    m_field->setPlaceholderText(PreviewPane::placeholder());
    m_field->setFont(Theme::monospacedFont(kFootnote));
    m_spinner = makeSpinner(bar);
    m_reload = barButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload preview"), bar);
    m_close = barButton(QStringLiteral("xmark"), QStringLiteral("Close preview"), bar);
    barLayout->addWidget(m_field, 1);
    barLayout->addWidget(m_spinner);
    barLayout->addWidget(m_reload);
    barLayout->addWidget(m_close);
    layout->addWidget(bar);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    // The page area: the page view below, the failure sentence over it.
    m_area = new QWidget(this);
    m_stack = new QStackedLayout(m_area);
    // StackAll leaves every child of the stack showable at once, which lets the failure label lie
    // over a page. The layout therefore hides nothing by itself, and updatePage() has to set each
    // widget's visibility.
    m_stack->setStackingMode(QStackedLayout::StackAll);
    m_prompt = new QLabel(PreviewPane::promptText(), m_area);
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setFont(Theme::font(kFootnote));
    m_checking = new QWidget(m_area);
    auto* checkingLayout = new QVBoxLayout(m_checking);
    checkingLayout->addWidget(makeSpinner(m_checking), 0, Qt::AlignCenter);
    m_failure = new QLabel(m_area);
    m_failure->setObjectName(QStringLiteral("PreviewFailure"));
    // The sentence can carry error text sent by the base, and plain text keeps markup in it from
    // being rendered.
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setMargin(16);
    // Without a filled background the page underneath would show through the sentence.
    // applyTheme() supplies the colour.
    m_failure->setAutoFillBackground(true);
    m_failure->setFont(Theme::font(kFootnote));
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_prompt);
    m_stack->addWidget(m_checking);
    layout->addWidget(m_area, 1);

    // textEdited fires for typing but not for setText(), so text written by the fieldChanged
    // handler isn't sent back to the pane.
    connect(m_field, &QLineEdit::textEdited, pane, &PreviewPane::setField);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        m_field->clearFocus();
        m_pane->open(false);
    });
    connect(m_reload, &QToolButton::clicked, this, [this] {
        m_field->clearFocus();
        m_pane->open(true);
    });
    connect(m_close, &QToolButton::clicked, pane, &PreviewPane::close);
    connect(pane, &PreviewPane::fieldChanged, this, [this](const QString& field) {
        // Setting the same text again would still move the cursor to the end.
        if (m_field->text() != field)
            m_field->setText(field);
    });
    connect(pane, &PreviewPane::loadingChanged, m_spinner, &QWidget::setVisible);
    connect(pane, &PreviewPane::failedChanged, this, &PreviewPaneWidget::updateFailure);
    connect(pane, &PreviewPane::pageChanged, this, &PreviewPaneWidget::updatePage);
    connect(pane, &PreviewPane::urlChanged, this, [this] {
        // This is PreviewWeb::update(), which hides QWidget's repaint call of the same name. It
        // compares address and counter itself, so an extra call costs nothing.
        if (m_local)
            m_local->update();
        // When the URL becomes unset, this signal arrives before the pageChanged() that deletes
        // the remote view, so the view can still exist with no URL to give it.
        if (m_remote && m_pane->url())
            m_remote->page().setUrl(*m_pane->url());
    });
    connect(pane, &PreviewPane::reloadTickChanged, this, [this](int tick) {
        if (m_local)
            m_local->update();
        if (m_remote)
            m_remote->page().setReloadTick(tick);
    });
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &PreviewPaneWidget::applyTheme);

    // Signals the pane sent before the connections were made are lost, so its present state is
    // copied once by hand.
    m_spinner->setVisible(pane->isLoading());
    m_field->setText(pane->field());
    updatePage();
    updateFailure();
    applyTheme();
}

PreviewPaneWidget::~PreviewPaneWidget() = default;

PreviewWeb* PreviewPaneWidget::localPage() const
{
    return m_local;
}

RemotePageWidget* PreviewPaneWidget::remotePage() const
{
    return m_remote;
}

void PreviewPaneWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on every show; the pane itself ignores all but the first.
    m_pane->shown();
}

void PreviewPaneWidget::updatePage()
{
    const PreviewPane::Page page = m_pane->page();
    // A page view lives only while its kind of page is shown.
    if (page != PreviewPane::Page::local && m_local) {
        m_stack->removeWidget(m_local);
        // m_local is a QPointer and turns null with the delete, so the checks further down see
        // that the view is gone.
        delete m_local;
    }
    if (page != PreviewPane::Page::remote && m_remote) {
        m_stack->removeWidget(m_remote);
        delete m_remote;
    }
    QWidget* shown = nullptr;
    switch (page) {
    case PreviewPane::Page::prompt:
        shown = m_prompt;
        break;
    case PreviewPane::Page::checking:
        shown = m_checking;
        break;
    case PreviewPane::Page::remote:
        if (!m_remote) {
            auto* model =
                new RemotePage(*m_pane->base(), *m_pane->url(), m_pane->effectiveReloadTick(), kBarHeight);
            // Connected before the view exists, so the first load's signals reach the pane.
            connect(model, &RemotePage::loadingSet, m_pane, &PreviewPane::setLoading);
            connect(model, &RemotePage::failedSet, m_pane, &PreviewPane::setFailed);
            m_remote = new RemotePageWidget(model, m_area);
            m_stack->addWidget(m_remote);
        }
        shown = m_remote;
        break;
    case PreviewPane::Page::local:
        // The engine would end the app rather than start here; the sentence says why no page shows.
        if (!WebView::canStart())
            break;
        if (!m_local) {
            m_local = new PreviewWeb(*m_pane, m_area);
            m_stack->addWidget(m_local);
        }
        shown = m_local;
        break;
    }
    m_prompt->setVisible(shown == m_prompt);
    m_checking->setVisible(shown == m_checking);
    if (m_local)
        m_local->setVisible(shown == m_local);
    if (m_remote)
        m_remote->setVisible(shown == m_remote);
    // The sentence depends on the page kind as well as on failed(), and a view added above may
    // need the label raised over it again.
    updateFailure();
}

void PreviewPaneWidget::updateFailure()
{
    std::optional<QString> failed = m_pane->failed();
    // A failure reported by the pane comes first. The engine's own reason is used only for the
    // local page, since a remote page needs no web view here.
    if (!failed && m_pane->page() == PreviewPane::Page::local && !WebView::canStart())
        failed = WebView::cannotStartDescription();
    m_failure->setText(failed.value_or(QString()));
    m_failure->setVisible(failed.has_value());
    if (failed)
        m_failure->raise();
}

void PreviewPaneWidget::applyTheme()
{
    // Replaces the untinted icons from barButton(); the tint is part of the icon, so each theme
    // change needs new ones.
    m_reload->setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), Theme::tint()));
    m_close->setIcon(Symbols::icon(QStringLiteral("xmark"), Theme::tint()));
    QPalette field = m_field->palette();
    field.setColor(QPalette::Text, Theme::isPro() ? Theme::foreground(ThemeMode::pro) : Color::phosphor());
    m_field->setPalette(field);
    QPalette prompt = m_prompt->palette();
    prompt.setColor(QPalette::WindowText, Theme::secondaryColor());
    m_prompt->setPalette(prompt);
    QPalette failure = m_failure->palette();
    failure.setColor(QPalette::Window, Theme::windowBackground());
    m_failure->setPalette(failure);
}
