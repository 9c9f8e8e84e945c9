/*
 * Shows a RemotePage as a caption, a scrollable screenshot and a control bar, and passes the
 * user's input back to it. Clicks, typed text and button presses become calls on the page; the
 * page answers through signals, and the update methods then read its current state again, so the
 * widgets keep no copy of it. Size reports go to the page as well, and a new image returns through
 * updateImage(), which scales it to the scroll area. The page is owned by the widget and shared by
 * reference with the screenshot.
 */
#include "panes/RemotePageWidget.h"

#include "panes/RemotePage.h"
#include "platform/Symbols.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kRemoteFootnote = 10;
constexpr qreal kCaption2 = 10;

QToolButton* remoteBarButton(const QString& symbol, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(symbol));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

} // namespace

// The screenshot, stretched to the shown width; a click on it is a tap on the page.
class RemoteScreenshot : public QWidget
{
public:
    explicit RemoteScreenshot(RemotePage& page, QWidget* parent) : QWidget(parent), m_page(page) {}

    // Keeps the image's proportions: an image of 1024 by 2048 pixels shown 512 wide becomes 1024
    // high. A null image gets height 0, which also avoids dividing by a zero width.
    void setShownWidth(qreal width)
    {
        const QImage& image = m_page.image();
        const qreal height =
            image.isNull() || image.width() == 0 ? 0 : width * (qreal(image.height()) / qreal(image.width()));
        setFixedSize(QSizeF(width, height).toSize());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Dimmed while an action runs. The actingChanged handler has to ask for a repaint, because
        // nothing else redraws the widget when the flag flips.
        painter.setOpacity(m_page.isActing() ? 0.55 : 1.0);
        painter.drawImage(rect(), m_page.image());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left button released inside the picture counts, so dragging off it before letting
        // go cancels the click. Positions are relative to the whole screenshot, not its visible
        // part, so scrolling needs no correction. The width goes along because the page needs the
        // display scale to turn the point into page coordinates.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_page.tap(event->position().x(), event->position().y(), width());
    }

private:
    // Not owned: the page is a child of the RemotePageWidget that holds this screenshot.
    RemotePage& m_page;
};

RemotePageWidget::RemotePageWidget(RemotePage* page, QWidget* parent) : QWidget(parent), m_page(page)
{
    // Ownership moves here, so the page is destroyed with the widget and the raw pointer stays
    // usable for the widget's lifetime.
    page->setParent(this);
    setObjectName(QStringLiteral("RemotePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("RemoteCaption"));
    // Plain text keeps QLabel from rendering markup that happens to be in a caption.
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setContentsMargins(12, 3, 12, 3);
    m_caption->setFont(Theme::systemFont(kCaption2));
    // The ignored horizontal policy lets a long caption be cut off instead of forcing the pane to
    // grow wider.
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(m_caption);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The screenshot sets its own fixed size; a resizable scroll widget would be fitted to the
    // viewport instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_shot = new RemoteScreenshot(*page, m_scroll);
    m_scroll->setWidget(m_shot);
    layout->addWidget(m_scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(int(page->barHeight()));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 0, 12, 0);
    barLayout->setSpacing(10);
    m_back = remoteBarButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), bar);
    m_fit = remoteBarButton(QStringLiteral("iphone"), QString(), bar);
    m_field = new QLineEdit(bar);
    m_field->setPlaceholderText(QStringLiteral("Type into the page"));
    m_field->setFont(Theme::systemFont(kRemoteFootnote));
    m_keyboard = remoteBarButton(QStringLiteral("keyboard"), QStringLiteral("Type without Enter"), bar);
    m_spinner = new QProgressBar(bar);
    // An empty range makes the progress bar a busy indicator, as an action has no measurable
    // progress.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(28, 8);
    barLayout->addWidget(m_back);
    barLayout->addWidget(m_fit);
    barLayout->addWidget(m_field, 1);
    barLayout->addWidget(m_keyboard);
    barLayout->addWidget(m_spinner);
    layout->addWidget(bar);

    connect(m_back, &QToolButton::clicked, page, &RemotePage::goBack);
    connect(m_fit, &QToolButton::clicked, page, [page] { page->setFit(!page->fit()); });
    // textEdited fires for the user's edits but not for setText(), so the typedChanged handler
    // below can write to the field without calling back into setTyped().
    connect(m_field, &QLineEdit::textEdited, page, &RemotePage::setTyped);
    connect(m_field, &QLineEdit::returnPressed, page, [page] { page->send(true); });
    connect(m_keyboard, &QToolButton::clicked, page, [page] { page->send(false); });

    connect(page, &RemotePage::typedChanged, this, [this](const QString& typed) {
        // Setting equal text again would move the cursor to the end while the user is editing in
        // the middle.
        if (m_field->text() != typed)
            m_field->setText(typed);
        m_keyboard->setVisible(!typed.isEmpty());
    });
    connect(page, &RemotePage::actingChanged, this, [this](bool acting) {
        m_spinner->setVisible(acting);
        m_shot->update();
    });
    connect(page, &RemotePage::captionChanged, this, &RemotePageWidget::updateCaption);
    connect(page, &RemotePage::imageChanged, this, &RemotePageWidget::updateImage);
    connect(page, &RemotePage::fitChanged, this, &RemotePageWidget::updateFit);
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &RemotePageWidget::applyTheme);

    // The handlers above run only on later changes, so the starting look is set by hand. This has
    // to come after all the widgets exist, because the update methods use them without checking.
    m_keyboard->setVisible(false);
    m_spinner->setVisible(false);
    updateCaption();
    updateFit();
    applyTheme();
}

RemotePageWidget::~RemotePageWidget() = default;

QWidget* RemotePageWidget::screenshot() const
{
    return m_shot;
}

void RemotePageWidget::updateCaption()
{
    m_caption->setText(m_page->caption());
    m_caption->setVisible(!m_page->caption().isEmpty());
}

void RemotePageWidget::updateFit()
{
    const bool fit = m_page->fit();
    // Icon and label name the mode now in force, not the one a click would switch to.
    m_fit->setIcon(
        Symbols::icon(fit ? QStringLiteral("iphone") : QStringLiteral("desktopcomputer"), Theme::tint()));
    const QString label = fit ? QStringLiteral("Fit to window (on)") : QStringLiteral("Desktop size (on)");
    m_fit->setToolTip(label);
    m_fit->setAccessibleName(label);
    // A vertical bar that is always present keeps the viewport width independent of the image
    // height, so a taller screenshot can't change the width it is scaled to.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    // Comes after the bar policies, since they decide the viewport that updateImage() measures.
    updateImage();
}

// Measures the viewport, not the widget, so the space taken by the scroll bar is left out. Without
// a usable image the screenshot is hidden and its last size is left alone.
void RemotePageWidget::updateImage()
{
    m_shot->setVisible(m_page->showsImage());
    if (!m_page->showsImage())
        return;
    const int available = m_scroll->viewport()->width();
    m_shot->setShownWidth(m_page->shownWidth(available));
}

void RemotePageWidget::applyTheme()
{
    m_back->setIcon(Symbols::icon(QStringLiteral("chevron.left"), Theme::tint()));
    m_keyboard->setIcon(Symbols::icon(QStringLiteral("keyboard"), Theme::tint()));
    // The fit icon is drawn in the theme's tint and depends on the mode, so updateFit() rebuilds
    // it rather than repeating that choice here.
    updateFit();
    QPalette caption = m_caption->palette();
    caption.setColor(QPalette::WindowText, Theme::secondaryColor());
    m_caption->setPalette(caption);
    QPalette field = m_field->palette();
    field.setColor(QPalette::Text, Theme::isPro() ? Theme::foreground(ThemeMode::pro) : Color::phosphor());
    m_field->setPalette(field);
}

void RemotePageWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Passes the full size, bar included, as setViewport() expects. The image is then rescaled at
    // once, so the old screenshot fits the new width while any new load is running.
    m_page->setViewport(width(), height());
    updateImage();
}

void RemotePageWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_page->setViewport(width(), height());
    updateImage();
}
