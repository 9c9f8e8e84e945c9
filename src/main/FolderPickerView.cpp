/*
 * Draws the folder sheet as a stack of pages, one for each level of the picker model. Clicks and
 * edits go straight to the models, and a level's changed signal brings its page back through
 * refresh(), which copies the model's values into the widgets. Moving between levels works the
 * same way: a row or the Back button asks the picker to push or pop, and the outer view changes
 * its stack only when the picker signals that it has done so.
 */
#include "main/FolderPickerView.h"

#include "main/FolderPicker.h"
#include "platform/Symbols.h"
#include "ui/BlockText.h"
#include "ui/Theme.h"
#include "ui/PlainText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool isPro()
{
    return Theme::current() == ThemeMode::pro;
}

// HexArgb writes the alpha first, so a translucent theme colour stays translucent in a style
// sheet: opaque red becomes "#ffff0000".
QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QColor primary()
{
    return isPro() ? Theme::foreground(ThemeMode::pro) : Color::phosphor();
}

QColor accent()
{
    return isPro() ? Theme::systemBlue() : Color::phosphor();
}

// A plain child widget does not paint its palette's window colour unless auto-fill is on, so both
// settings are needed. The palette is copied, changed in one role and set back, which keeps its
// other colours.
void fillBackground(QWidget* widget, const QColor& color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

// The plain text format stops Qt from reading markup in the text as rich text. The parent owns the
// label; the caller still has to place it in a layout.
QLabel* secondaryLine(const QString& text, qreal size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::nsFont(size));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(Theme::secondaryColor())));
    return label;
}

} // namespace

// Builds every widget of the page once; later changes only set values or visibility, apart from
// the list rows and the failure line. The picker and the level are kept as bare pointers and are
// used by later clicks and refreshes, so both must stay alive while the page is in use.
FolderLevelView::FolderLevelView(FolderPickerModel* picker, FolderLevelModel* level, QWidget* parent)
    : QWidget(parent), m_picker(picker), m_level(level)
{
    fillBackground(this, Theme::windowBackground());
    auto* outer = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    if (level == picker->root()) {
        auto* cancel = new QPushButton(FolderPickerModel::cancelTitle(), this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        connect(cancel, &QPushButton::clicked, picker, &FolderPickerModel::cancel);
        bar->addWidget(cancel);
    } else {
        auto* back = new QPushButton(QStringLiteral("‹"), this);
        back->setObjectName(QStringLiteral("backButton"));
        back->setAccessibleName(QStringLiteral("Back"));
        connect(back, &QPushButton::clicked, picker, &FolderPickerModel::pop);
        bar->addWidget(back);
    }
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::font(BlockTitle::kSize, true));
    m_title->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_title, 1);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listContent = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listContent);
    // This stretch must stay the last item, as it pushes the rows to the top. Everything added
    // later goes in at count() - 1, just before it: with the stretch alone the count is 1 and the
    // first row lands at 0, the next at 1.
    m_list->addStretch();
    scroll->setWidget(m_listContent);
    outer->addWidget(scroll, 1);

    m_spinner = new QLabel(QStringLiteral("…"), this);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_spinner->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_spinner);

    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("bottomBar"));
    fillBackground(m_bottomBar, Theme::windowBackground());
    auto* bottom = new QVBoxLayout(m_bottomBar);
    bottom->setSpacing(10);
    // The switch, caption and name field share one container, so refresh() can hide them together
    // while the start button stays.
    m_branchOptions = new QWidget(m_bottomBar);
    auto* options = new QVBoxLayout(m_branchOptions);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(6);
    m_branchSwitch = new QCheckBox(FolderLevelModel::branchSwitchTitle(), m_branchOptions);
    m_branchSwitch->setObjectName(QStringLiteral("branchSwitch"));
    m_branchSwitch->setFont(Theme::font(14, true));
    m_branchCaption = new QLabel(m_branchOptions);
    m_branchCaption->setObjectName(QStringLiteral("branchCaption"));
    m_branchCaption->setTextFormat(Qt::PlainText);
    m_branchCaption->setFont(Theme::nsFont(11));
    const QColor captionColor = isPro() ? Theme::secondaryColor() : Theme::mutedColor();
    m_branchCaption->setStyleSheet(QStringLiteral("color: %1;").arg(css(captionColor)));
    m_branchField = new QLineEdit(m_branchOptions);
    m_branchField->setObjectName(QStringLiteral("branchField"));
    m_branchField->setPlaceholderText(FolderLevelModel::branchPlaceholder());
    m_branchField->setFont(Theme::nsFont(14));
    // In pro mode this gives no border and 12px corners; otherwise a 1px border and square
    // corners.
    m_branchField->setStyleSheet(
        QStringLiteral("padding: 8px; background: %1; border: %2px solid %3; border-radius: %4px;")
            .arg(css(Theme::panelBackground()))
            .arg(isPro() ? 0 : 1)
            .arg(css(Theme::secondaryColor()))
            .arg(isPro() ? 12 : 0));
    options->addWidget(m_branchSwitch);
    options->addWidget(m_branchCaption);
    options->addWidget(m_branchField);
    bottom->addWidget(m_branchOptions);
    m_start = new QPushButton(m_bottomBar);
    m_start->setObjectName(QStringLiteral("startButton"));
    m_start->setFont(Theme::font(15, true));
    m_start->setStyleSheet(QStringLiteral("padding: 6px; background: %1; color: %2;")
                               .arg(css(accent()), css(Theme::textOn(accent()))));
    bottom->addWidget(m_start);
    outer->addWidget(m_bottomBar);

    // toggled also fires when refresh() changes the box from code, so setOwnBranch() can be called
    // with the value the model already holds.
    connect(m_branchSwitch, &QCheckBox::toggled, level, &FolderLevelModel::setOwnBranch);
    // textEdited fires for the user's edits only, not for setText(), so the text that refresh()
    // writes does not travel back to the model.
    connect(m_branchField, &QLineEdit::textEdited, level, &FolderLevelModel::setBranchName);
    connect(m_start, &QPushButton::clicked, level, &FolderLevelModel::start);
    // The level may already hold a listing or a failure by now, and no signal would repeat that,
    // so the page reads it once by hand. This comes last because refresh() touches every widget
    // made above.
    connect(level, &FolderLevelModel::changed, this, &FolderLevelView::refresh);
    refresh();
}

void FolderLevelView::fillList()
{
    // Rows are made once per listing: a page keeps its listing for as long as it stays.
    const auto addRow = [this](const Folder& folder, const QString& symbol) {
        auto* row = new QPushButton(Symbols::icon(symbol, primary()), QString(), m_listContent);
        row->setObjectName(QStringLiteral("folderRow"));
        row->setFont(Theme::nsFont(14));
        // The tooltip gives the full path, since the visible label may be cut.
        row->setToolTip(plainToolTip(folder.path));
        row->setStyleSheet(
            QStringLiteral("text-align: left; color: %1; background: %2; border: none; padding: 6px;")
                .arg(css(primary()), css(Theme::panelBackground())));
        // One line, cut at its head so the end of a long name stays visible.
        row->setText(row->fontMetrics().elidedText(folder.label, Qt::ElideLeft, 400));
        row->setProperty("folderPath", folder.path);
        // The path is copied into the lambda because `folder` is a reference that need not last
        // until the click. With the picker as context, Qt drops the connection if the picker is
        // destroyed.
        connect(row, &QPushButton::clicked, m_picker,
                [picker = m_picker, path = folder.path] { picker->push(path); });
        m_list->insertWidget(m_list->count() - 1, row);
    };
    if (m_level->showsRecent()) {
        m_list->insertWidget(m_list->count() - 1,
                             BlockText::sectionHeading(QStringLiteral("Recent"), m_listContent));
        for (const Folder& folder : m_level->recent())
            addRow(folder, QStringLiteral("clock"));
    }
    if (m_level->showsFoldersHeader())
        m_list->insertWidget(m_list->count() - 1,
                             BlockText::sectionHeading(QStringLiteral("Folders"), m_listContent));
    for (const Folder& folder : m_level->folders())
        addRow(folder, QStringLiteral("folder"));
    if (m_level->showsNoFolders()) {
        QLabel* none = secondaryLine(FolderLevelModel::noFoldersText(), 13, m_listContent);
        none->setObjectName(QStringLiteral("noFolders"));
        m_list->insertWidget(m_list->count() - 1, none);
    }
    // fillList() does not clear old rows, so a second call would double them; this flag is what
    // makes refresh() call it once.
    m_listFilled = true;
}

// Runs at construction and on every change of the level. Each step sets a widget to the model's
// current value, so repeated calls are harmless.
void FolderLevelView::refresh()
{
    m_title->setText(m_level->title());
    if (m_level->listing() && !m_listFilled)
        fillList();
    // The failure line has no field: finding it by object name tells whether it is already there.
    // That keeps repeated refreshes from stacking several lines, and lets the line go once the
    // level no longer reports a failure.
    QLabel* failure = m_listContent->findChild<QLabel*>(QStringLiteral("failedLine"));
    if (m_level->failed() && !failure) {
        failure = secondaryLine(FolderLevelModel::failedText(), 13, m_listContent);
        failure->setObjectName(QStringLiteral("failedLine"));
        m_list->insertWidget(m_list->count() - 1, failure);
    } else if (!m_level->failed() && failure) {
        // Deleting at once also takes the label out of its layout and its parent. With a delayed
        // delete, another refresh before the event loop ran would still find it.
        delete failure;
    }
    m_spinner->setVisible(m_level->isLoading());
    m_bottomBar->setVisible(m_level->showsBottomBar());
    m_branchOptions->setVisible(m_level->showsBranchOptions());
    m_branchSwitch->setEnabled(m_level->branchSwitchEnabled());
    m_branchSwitch->setChecked(m_level->ownBranch());
    m_branchSwitch->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(css(m_level->branchSwitchEnabled() ? primary() : Theme::secondaryColor())));
    m_branchCaption->setText(m_level->branchCaption());
    // Must be read before setVisible() below. isHidden() looks at the field's own state, while
    // isVisible() would also be false whenever a parent is not on screen.
    const bool fieldWasHidden = m_branchField->isHidden();
    m_branchField->setVisible(m_level->showsBranchField());
    // Setting equal text would still move the cursor to the end, which would disturb someone
    // typing in the middle of the name.
    if (m_branchField->text() != m_level->branchName())
        m_branchField->setText(m_level->branchName());
    // Turning the switch on puts the cursor in the name field.
    if (fieldWasHidden && m_level->showsBranchField())
        m_branchField->setFocus();
    const QString title = m_level->startTitle();
    m_start->setToolTip(plainToolTip(title));
    // Cut at the head to 420 pixels, so the end of the title stays readable; the tooltip holds the
    // whole of it.
    m_start->setText(m_start->fontMetrics().elidedText(title, Qt::ElideLeft, 420));
}

// Only the root page is made here, and deeper pages come from levelPushed() alone, so the picker
// should be at its root when the view is built.
FolderPickerView::FolderPickerView(FolderPickerModel* picker, QWidget* parent)
    : QWidget(parent), m_picker(picker)
{
    setMinimumSize(460, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_stack->addWidget(new FolderLevelView(picker, picker->root(), m_stack));
    // Adding a page to a stack that already has one does not show it, so it is made current
    // explicitly.
    connect(picker, &FolderPickerModel::levelPushed, this, [this](FolderLevelModel* level) {
        auto* page = new FolderLevelView(m_picker, level, m_stack);
        m_stack->addWidget(page);
        m_stack->setCurrentWidget(page);
    });
    // Pages are only ever appended, so the last one is the level that was popped. With root, A and
    // B, index 2 goes and A at index 1 becomes current. The page is deleted later because the pop
    // may come from its own Back button, whose click is still being handled.
    connect(picker, &FolderPickerModel::levelPopped, this, [this] {
        QWidget* gone = m_stack->widget(m_stack->count() - 1);
        m_stack->removeWidget(gone);
        gone->deleteLater();
        m_stack->setCurrentIndex(m_stack->count() - 1);
    });
}
