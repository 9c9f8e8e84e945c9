/*
 * Shows the store's error text and, below it, the rows for choosing a vault, whose visibility the
 * picker decides. The widgets are laid out once in the constructor; afterwards one method, follow,
 * copies the current state of store and picker into them whenever either reports a change. Button
 * clicks go to the picker and change nothing here directly. Store and picker are held by
 * reference, so both must outlive the view.
 */
#include "mission/FeedProblemView.h"

#include "mission/ConnectorStyle.h"
#include "mission/MissionStore.h"
#include "mission/VaultPicker.h"
#include "platform/Symbols.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* pickerButton(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(Symbols::icon(symbol, Theme::tint()), title, parent);
    button->setFlat(true);
    button->setFont(Theme::font(13, true));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("text-align: left"));
    // A button in a list takes the look's tint, as a link does.
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, Theme::tint());
    button->setPalette(p);
    return button;
}

} // namespace

FeedProblemView::FeedProblemView(MissionStore& store, VaultPicker& picker, QWidget* parent)
    : QWidget(parent), m_store(store), m_picker(picker)
{
    setObjectName(QStringLiteral("FeedProblem"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    QWidget* problemRow = ConnectorStyle::row(this, "ProblemRow");
    auto* problemLayout = new QVBoxLayout(problemRow);
    problemLayout->setContentsMargins(10, 8, 10, 8);
    // The store's sentence, shown as it stands.
    m_problem = ConnectorStyle::label(QString(), Theme::font(13), ConnectorStyle::dim(), problemRow);
    m_problem->setWordWrap(true);
    problemLayout->addWidget(m_problem);
    layout->addWidget(problemRow);

    // One container for the three rows, so a single call shows or hides them together.
    m_pickRows = new QWidget(this);
    auto* rows = new QVBoxLayout(m_pickRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    QWidget* pickRow = ConnectorStyle::row(m_pickRows, "PickRow");
    auto* pickLayout = new QVBoxLayout(pickRow);
    pickLayout->setContentsMargins(10, 4, 10, 4);
    m_pick = pickerButton(VaultPicker::pickTitle(), QStringLiteral("folder"), pickRow);
    pickLayout->addWidget(m_pick);
    rows->addWidget(pickRow);
    QWidget* hintRow = ConnectorStyle::row(m_pickRows, "HintRow");
    auto* hintLayout = new QVBoxLayout(hintRow);
    hintLayout->setContentsMargins(10, 6, 10, 6);
    QLabel* hint =
        ConnectorStyle::label(VaultPicker::pickHint(), Theme::font(11), Theme::secondaryColor(), hintRow);
    hint->setWordWrap(true);
    hintLayout->addWidget(hint);
    rows->addWidget(hintRow);
    QWidget* sampleRow = ConnectorStyle::row(m_pickRows, "SampleRow");
    auto* sampleLayout = new QVBoxLayout(sampleRow);
    sampleLayout->setContentsMargins(10, 4, 10, 4);
    m_sample = pickerButton(VaultPicker::sampleTitle(), QStringLiteral("sparkles"), sampleRow);
    sampleLayout->addWidget(m_sample);
    rows->addWidget(sampleRow);
    layout->addWidget(m_pickRows);
    layout->addStretch(1);

    connect(m_pick, &QPushButton::clicked, this, [this] { m_picker.pick(); });
    connect(m_sample, &QPushButton::clicked, this, [this] { m_picker.useSampleVault(); });
    connect(&m_store, &MissionStore::errorChanged, this, &FeedProblemView::follow);
    connect(&m_picker, &VaultPicker::choiceChanged, this, &FeedProblemView::follow);
    // The signals report changes only, so the state that already holds is fetched once here.
    follow();
}

QString FeedProblemView::problem() const
{
    return m_problem->text();
}

// Asks whether the rows were hidden explicitly. isVisible would also be false while the view
// itself is not yet on screen, and so give the wrong answer.
bool FeedProblemView::offersVault() const
{
    return !m_pickRows->isHidden();
}

// Reads both sources again whichever of them changed, so the order of their signals does not
// matter. Without an error the text becomes empty, but its row stays.
void FeedProblemView::follow()
{
    m_problem->setText(m_store.error().value_or(QString()));
    m_pickRows->setVisible(m_picker.showsPicker());
}
