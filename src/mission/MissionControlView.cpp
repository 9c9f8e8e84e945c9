/*
 * Draws a MissionControlModel as a widget: one content widget fills the layout, while the bottom
 * box and the wait card float over it and are placed by hand. Signals from the model and its parts
 * drive the redraws: contentChanged swaps the content, bottomChanged refreshes the toast and
 * notice, waitingChanged toggles the card, and the screen state's one-shot fields open and close
 * the sheets. Input goes back as calls on the model, or as a field cleared when its sheet closes.
 * Show and hide events tell the model when the screen appears and disappears.
 */
#include "mission/MissionControlView.h"

#include "mission/ConnectorHealthStore.h"
#include "mission/ConnectorStyle.h"
#include "mission/ConnectorsSectionModel.h"
#include "mission/ConnectorsSectionView.h"
#include "mission/FeedProblemView.h"
#include "mission/JobToastView.h"
#include "mission/MissionScreenState.h"
#include "mission/MissionSectionViews.h"
#include "mission/MissionStore.h"
#include "mission/PlanConfirmation.h"
#include "mission/PlanWaitCard.h"
#include "mission/sections/SearchSection.h"
#include "panes/LinkBrowser.h"
#include "ui/BusySpinner.h"
#include "ui/Sheet.h"
#include "ui/Theme.h"

#include <QAction>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Content = MissionControlModel::Content;

// A column that scrolls, as the screen's lists do.
QScrollArea* scrolling(QWidget* column, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The column is as wide as the screen; only its length scrolls.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    // The scroll area takes ownership here, which is why callers make the column without a parent.
    scroll->setWidget(column);
    // It takes the keyboard to scroll the screen: a screen reader names it as the screen's content.
    scroll->setAccessibleName(QStringLiteral("Content"));
    return scroll;
}

} // namespace

// The overlays must exist before the first rebuildContent(), which raises m_bottom and m_waitCard
// above the content, and before restyle(), which sets the banner's look.
MissionControlView::MissionControlView(MissionControlModel* model, AgentsView agents, QWidget* parent)
    : QWidget(parent), m_model(model), m_agents(std::move(agents))
{
    setObjectName(QStringLiteral("MissionControl"));
    // As a child of this widget the model is deleted with it, so nobody else may delete it.
    m_model->setParent(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_refreshStrip = new QWidget(this);
    auto* strip = new QHBoxLayout(m_refreshStrip);
    strip->setContentsMargins(0, 6, 0, 6);
    strip->addStretch(1);
    strip->addWidget(new BusySpinner(16, m_refreshStrip));
    strip->addStretch(1);
    m_refreshStrip->hide();
    // The strip stays first in the layout and content is added after it, so showing the strip
    // pushes the content down instead of covering it.
    m_layout->addWidget(m_refreshStrip);

    // The bottom of the screen: the job toast, or the notice when no toast shows. It fades in.
    m_bottom = new QWidget(this);
    m_bottom->setAttribute(Qt::WA_TranslucentBackground);
    auto* bottom = new QVBoxLayout(m_bottom);
    bottom->setContentsMargins(16, 0, 16, 0);
    m_toast = new JobToastView([this](const MissionJob& job) { m_model->undoJob(job); },
                               [this] { m_model->dismissToast(); }, m_bottom);
    m_banner = new QLabel(m_bottom);
    m_banner->setObjectName(QStringLiteral("NoticeBanner"));
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setWordWrap(true);
    m_banner->setAlignment(Qt::AlignCenter);
    bottom->addWidget(m_toast);
    bottom->addWidget(m_banner, 0, Qt::AlignHCenter);
    m_bottom->hide();

    // Like m_bottom, the card is in no layout; placeOverlays() gives it its geometry.
    m_waitCard = new PlanWaitCard(m_model->plans(), this);
    m_waitCard->hide();

    auto* refresh = new QAction(QStringLiteral("Refresh"), this);
    refresh->setShortcut(QKeySequence::Refresh);
    // Anywhere in the window while the screen shows (a hidden screen takes no shortcut).
    refresh->setShortcutContext(Qt::WindowShortcut);
    connect(refresh, &QAction::triggered, this, &MissionControlView::refresh);
    addAction(refresh);

    connect(m_model, &MissionControlModel::contentChanged, this, &MissionControlView::rebuildContent);
    // Only the title and toolbar follow the section here; the content is swapped on
    // contentChanged.
    connect(m_model, &MissionControlModel::sectionChanged, this, [this] {
        setWindowTitle(screenTitle());
        Q_EMIT toolbarChanged();
    });
    connect(m_model, &MissionControlModel::bottomChanged, this, &MissionControlView::updateBottom);
    connect(&m_model->plans(), &PlanConfirmation::waitingChanged, this, &MissionControlView::updateWaiting);
    MissionScreenState& state = m_model->state();
    // The three signals share one slot, because syncSheets() compares every sheet with its field
    // and needs no word of which one changed.
    for (auto signal : {&MissionScreenState::quickNoteChanged, &MissionScreenState::draftingChanged,
                        &MissionScreenState::scanViewChanged})
        connect(&state, signal, this, &MissionControlView::syncSheets);
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &MissionControlView::restyle);

    setWindowTitle(screenTitle());
    rebuildContent();
    restyle();
}

// The text last set, even while the banner is hidden: updateBottom() does not clear it.
QString MissionControlView::bannerText() const
{
    return m_banner->text();
}

// isHidden() asks whether the widget itself was hidden, not whether it is on screen, so the answer
// holds even when the window is not shown. Both levels count, as the banner may be unhidden inside
// a hidden bottom.
bool MissionControlView::bannerShown() const
{
    return !m_bottom->isHidden() && !m_banner->isHidden();
}

bool MissionControlView::toastShown() const
{
    return !m_bottom->isHidden() && !m_toast->isHidden();
}

qreal MissionControlView::bottomOpacity() const
{
    // The effect exists only during the fade, so having none means full opacity.
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_bottom->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// A QPointer turns null once its dialog is deleted, so only a live sheet is returned. If several
// are open, the quick note comes before the draft and the draft before the scan.
QDialog* MissionControlView::openSheet() const
{
    for (const QPointer<QDialog>& sheet : {m_quickNoteSheet, m_draftSheet, m_scanSheet}) {
        if (sheet)
            return sheet;
    }
    return nullptr;
}

void MissionControlView::refresh()
{
    // A second request while one runs is dropped. Only the done callback clears the flag, so
    // refreshFeed() has to call it however the refresh ends.
    if (m_refreshing)
        return;
    m_refreshing = true;
    m_refreshStrip->show();
    // The refresh may end after this view is gone; the QPointer makes the callback do nothing
    // then.
    m_model->refreshFeed([self = QPointer(this)] {
        if (!self)
            return;
        self->m_refreshing = false;
        self->m_refreshStrip->hide();
    });
}

void MissionControlView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window being shown again is the window's own phase, not the screen coming back.
    if (!event->spontaneous())
        m_model->appeared();
    placeOverlays();
}

// Mirrors showEvent(): a hide that comes from the window system, such as minimising, does not
// count as leaving the screen.
void MissionControlView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_model->disappeared();
}

void MissionControlView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlays are outside the layout, so each resize has to place them again.
    placeOverlays();
}

// Swaps the content widget when what it shows has changed. Going from one section to another
// rebuilds, since the kind stays the same but the section differs; a section change while the kind
// is still reading or problem keeps the widget.
void MissionControlView::rebuildContent()
{
    const Content kind = m_model->content();
    const MissionSection section = m_model->section();
    // A view stays while what it shows stays: it follows the store itself.
    if (m_built && kind == m_kind && (kind != Content::section || m_contentSection == section))
        return;
    m_built = true;
    m_kind = kind;
    m_contentSection = section;
    QWidget* old = m_content;
    m_content = makeContent(kind, this);
    m_layout->addWidget(m_content, 1);
    if (old) {
        m_layout->removeWidget(old);
        old->hide();
        // Deleted later, not at once, because the change may have been set off by a click inside
        // the old content, whose handler is still running.
        old->deleteLater();
    }
    // The new content is the youngest sibling and would otherwise be stacked over the overlays.
    m_bottom->raise();
    m_waitCard->raise();
}

// Returns a widget for every kind, never null, so rebuildContent() can add the result to the
// layout unchecked. Reading leaves the switch and is built below it.
QWidget* MissionControlView::makeContent(Content kind, QWidget* parent)
{
    switch (kind) {
    case Content::connectors: {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(16, 12, 16, 16);
        // Owned by the column, so the section model goes when the content is replaced.
        auto* model = new ConnectorsSectionModel(m_model->base(), ConnectorHealthStore::shared(), column);
        layout->addWidget(new ConnectorsSectionView(model, column));
        layout->addStretch(1);
        return scrolling(column, parent);
    }
    case Content::agents:
        // Without a builder the Agents section is an empty widget.
        if (m_agents)
            return m_agents(parent);
        return new QWidget(parent);
    case Content::section:
        return makeSectionContent(parent);
    case Content::problem: {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(16, 12, 16, 16);
        layout->addWidget(new FeedProblemView(m_model->store(), m_model->vaultPicker(), column));
        return scrolling(column, parent);
    }
    case Content::reading:
        break;
    }
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->addWidget(makeReadingRow(column));
    layout->addStretch(1);
    return scrolling(column, parent);
}

QWidget* MissionControlView::makeSectionContent(QWidget* parent)
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("SectionContent"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(MissionSectionViews::section(m_model->section(), *m_model, column));
    // On a short section this stretch takes the spare height and keeps the footer at the bottom of
    // the screen; on a long one the footer scrolls with the column.
    layout->addStretch(1);
    layout->addWidget(makeFooter(column));
    return scrolling(column, parent);
}

QWidget* MissionControlView::makeFooter(QWidget* parent)
{
    auto* footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("FeedFooter"));
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // A null freshness line is left out, as is the link when no site is set, so the footer may be
    // empty.
    if (QWidget* freshness = MissionSectionViews::freshnessLine(*m_model, footer))
        layout->addWidget(freshness);
    if (const std::optional<QUrl> site = MissionControlModel::siteUrl()) {
        auto* link = new QToolButton(footer);
        link->setObjectName(QStringLiteral("SiteLink"));
        link->setText(site->host());
        link->setAutoRaise(true);
        // Font and colour are read once here; a theme change reaches them because restyle()
        // rebuilds the section content.
        link->setFont(Theme::font(10));
        link->setCursor(Qt::PointingHandCursor);
        link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QPalette p = link->palette();
        p.setColor(QPalette::ButtonText, Theme::secondaryColor());
        link->setPalette(p);
        // Opened as any link from outside would be, through the link policy.
        connect(link, &QToolButton::clicked, link, [url = *site] { openExternalLink(url); });
        layout->addWidget(link);
    }
    return footer;
}

QWidget* MissionControlView::makeReadingRow(QWidget* parent)
{
    QWidget* row = ConnectorStyle::row(parent, "ReadingRow");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    auto* spinner = new BusySpinner(14, row);
    spinner->setColor(ConnectorStyle::dim());
    layout->addWidget(spinner);
    layout->addWidget(ConnectorStyle::label(QStringLiteral("Reading the vault\u2026"), Theme::font(13),
                                            ConnectorStyle::dim(), row));
    layout->addStretch(1);
    return row;
}

void MissionControlView::updateBottom()
{
    const std::optional<MissionJob> job = m_model->toast();
    const std::optional<QString> notice = m_model->bannerNotice();
    // Read before the visibility changes below: the fade runs only from hidden to shown, so a
    // toast giving way to a notice swaps without one.
    const bool wasShown = !m_bottom->isHidden();
    if (job)
        m_toast->setJob(*job);
    if (notice)
        m_banner->setText(*notice);
    m_toast->setVisible(job.has_value());
    m_banner->setVisible(!job && notice);
    const bool shown = job || notice;
    if (notice) {
        // One line when it fits the screen.
        const int text = QFontMetrics(m_banner->font()).horizontalAdvance(*notice) + 26;
        // A word-wrapped label tends to ask for a narrower, taller shape, so the width is forced.
        // A 300 px text asks for 326; on an 800 px screen the limit is 736 and it stays on one
        // line, while at 200 px the limit is 136 and it wraps. The limit never drops below 120.
        m_banner->setMinimumWidth(std::min(text, std::max(120, width() - 64)));
    }
    m_bottom->setVisible(shown);
    if (shown && !wasShown) {
        // The effect lives only while it fades in; the bottom is drawn plainly afterwards.
        auto* effect = new QGraphicsOpacityEffect(m_bottom);
        effect->setOpacity(0.0);
        // Setting an effect deletes the one before it together with its child animation, so hiding
        // and showing the bottom in mid-fade leaves just one fade running.
        m_bottom->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(200);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        connect(fade, &QPropertyAnimation::finished, m_bottom,
                [bottom = m_bottom] { bottom->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    placeOverlays();
}

void MissionControlView::updateWaiting()
{
    // Visibility is set first, as placeOverlays() passes over a hidden card.
    m_waitCard->setVisible(m_model->plans().waitingForPlan());
    m_waitCard->restyle();
    placeOverlays();
}

// Places whichever overlays are not hidden, by their current size hints. It has to run after each
// change of their content, visibility or font, and of the screen's size.
void MissionControlView::placeOverlays()
{
    if (!m_bottom->isHidden()) {
        // The 32 is the bottom layout's 16 px margin on either side. A 400 px screen gives 368
        // inside and a box as wide as the screen; 1000 px gives the cap of 560, a 592 px box
        // starting at x = 204. Below 152 px the box keeps its minimum and overhangs both edges
        // equally.
        const int inner = std::min(width() - 32, 560);
        m_bottom->setFixedWidth(std::max(inner, 120) + 32);
        m_bottom->adjustSize();
        const QSize size = m_bottom->sizeHint();
        m_bottom->setGeometry((this->width() - m_bottom->width()) / 2, height() - size.height() - 12,
                              m_bottom->width(), size.height());
        m_bottom->raise();
    }
    if (!m_waitCard->isHidden()) {
        m_waitCard->adjustSize();
        const QSize size = m_waitCard->sizeHint();
        m_waitCard->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                                size.height());
        m_waitCard->raise();
    }
}

void MissionControlView::restyle()
{
    const bool pro = Theme::isPro();
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::windowBackground());
    setPalette(p);
    m_banner->setFont(Theme::font(12));
    // Background and text colour come from the same choice, so the text is always picked for the
    // colour behind it. The font is left out of the sheet, as setFont() gives it.
    m_banner->setStyleSheet(
        QStringLiteral("QLabel#NoticeBanner { background: %1; color: %2; border-radius: %3px; "
                       "padding: 8px 12px; }")
            .arg((pro ? Theme::systemBlue() : Color::phosphor()).name(),
                 Theme::textOn(pro ? Theme::systemBlue() : Color::phosphor()).name())
            .arg(pro ? 12 : 0));
    if (const std::optional<MissionJob> job = m_model->toast())
        m_toast->setJob(*job);
    m_waitCard->restyle();
    // Views of their own follow the look through the palette; the screen's rows are rebuilt.
    if (m_kind != Content::agents && m_kind != Content::connectors) {
        // Clearing m_built gets past the early return in rebuildContent(), which would otherwise
        // keep the widget because kind and section are unchanged. The new scroll area starts at
        // the top, and whatever only the old widgets held is lost.
        m_built = false;
        rebuildContent();
    }
    placeOverlays();
}

void MissionControlView::syncSheets()
{
    // Each closing callback clears its own field. If it did not, the next change to any of the
    // three would find the field still set and ask for the sheet again.
    MissionScreenState& state = m_model->state();
    showSheet(
        m_quickNoteSheet, state.quickNote(), QStringLiteral("New note"),
        [this](QWidget* parent) { return MissionSectionViews::quickNoteSheet(*m_model, parent); },
        [&state] { state.setQuickNote(false); });
    // The content builders for the draft and the scan dereference their optional, so they may run
    // only when the field is set, which is what the shown argument says.
    const std::optional<Mission::Chip> drafting = state.drafting();
    showSheet(
        m_draftSheet, drafting.has_value(), QStringLiteral("Reply"),
        [this, drafting](QWidget* parent) {
            return MissionSectionViews::draftSheet(*drafting, *m_model, parent);
        },
        [&state] { state.setDrafting(std::nullopt); });
    const std::optional<Mission::IngestRow> scan = state.scanView();
    showSheet(
        m_scanSheet, scan.has_value(), QStringLiteral("Scan"),
        [this, scan](QWidget* parent) { return MissionSectionViews::scanSheet(*scan, *m_model, parent); },
        [&state] { state.setScanView(std::nullopt); });
}

void MissionControlView::showSheet(QPointer<QDialog>& sheet, bool shown, const QString& title,
                                   const std::function<QWidget*(QWidget*)>& content,
                                   const std::function<void()>& closed)
{
    // Holds content by reference, so it may be called only before this method returns.
    const auto make = [&content](QDialog* dialog) {
        QWidget* inside = content(dialog);
        // A sheet takes the size its content asks for, and never less than its minimum.
        dialog->setMinimumSize(inside->minimumSizeHint().expandedTo(inside->minimumSize()));
        return inside;
    };
    ::showSheet(this, sheet, shown, title, QSize(480, 420), make, closed);
}

void MissionControlView::focusSearch()
{
    // The field sits deep inside the scroll area, hence the search through all descendants.
    // Content without a SearchSection leaves the focus alone, so the section has to be on screen
    // before this is called.
    if (auto* search = m_content ? m_content->findChild<SearchSection*>() : nullptr)
        search->focusField();
}
