#include "app/SourcesSectionView.h"

#include "app/SettingsLook.h"
#include "platform/KeyValueStore.h"
#include "platform/Symbols.h"
#include "ui/BlockText.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* sourceRowLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(SettingsLook::css(color)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QPushButton* rowButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setMinimumHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; text-align: left; }")
                              .arg(SettingsLook::css(Theme::panelBackground())));
    return button;
}

} // namespace

SourcePickerView::SourcePickerView(SourcePickerModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setMinimumSize(560, 620);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window,
                     Theme::isPro() ? Theme::windowBackground(ThemeMode::pro) : QColor(Qt::black));
    setPalette(palette);
    setWindowTitle(model->title());
    auto* layout = new QVBoxLayout(this);
    for (const SourceOption& option : model->options()) {
        QPushButton* row = rowButton(this);
        row->setObjectName(QStringLiteral("sourceOption"));
        row->setProperty("optionId", option.id);
        auto* inner = new QHBoxLayout(row);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(sourceRowLabel(option.title, Theme::font(14, true), Theme::foreground(), row));
        lines->addWidget(sourceRowLabel(option.detail, Theme::nsFont(11), SettingsLook::detailColor(), row));
        inner->addLayout(lines, 1);
        auto* check = new QLabel(row);
        check->setObjectName(QStringLiteral("checkMark"));
        check->setPixmap(
            Symbols::icon(QStringLiteral("checkmark.circle.fill"), Color::warningOrange()).pixmap(18, 18));
        inner->addWidget(check);
        row->setMinimumHeight(lines->sizeHint().height() + 16);
        // The row's texts are labels inside it; a screen reader reads them as the button's name.
        row->setAccessibleName(option.title);
        row->setAccessibleDescription(option.detail);
        connect(row, &QPushButton::clicked, model, [model, id = option.id] { model->choose(id); });
        m_rows.append(row);
        layout->addWidget(row);
    }
    layout->addWidget(sourceRowLabel(model->note(), Theme::nsFont(11), Theme::secondaryColor(), this));
    layout->addStretch();
    connect(model, &SourcePickerModel::selectionChanged, this, &SourcePickerView::refresh);
    refresh();
}

void SourcePickerView::refresh()
{
    for (QPushButton* row : m_rows) {
        const bool checked = row->property("optionId").toString() == m_model->effectiveSelection();
        row->findChild<QLabel*>(QStringLiteral("checkMark"))->setVisible(checked);
        row->setProperty("chosen", checked);
    }
}

SourcesSectionView::SourcesSectionView(const QList<HomeBase>& bases, const QHash<QString, BaseInfo>& about,
                                       QWidget* parent)
    : QWidget(parent), m_bases(bases), m_about(about)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // A choice stored by a picker shows on its row when the user comes back.
    connect(KeyValueStore::center(), &KeyValueStoreCenter::storeChanged, this,
            [this](KeyValueStore*, const QStringList& keys) {
                for (const QString& key : {SourceChoices::missionKey(), SourceChoices::emailKey(),
                                           SourceChoices::textsKey(), SourceChoices::calendarKey()}) {
                    if (keys.contains(key)) {
                        rebuild();
                        return;
                    }
                }
            });
}

void SourcesSectionView::reload(const QList<HomeBase>& bases, const QHash<QString, BaseInfo>& about)
{
    m_bases = bases;
    m_about = about;
    rebuild();
}

SourcePickerView* SourcesSectionView::makePicker(int row, QWidget* parent) const
{
    const QList<SourceChoices::Row> rows = SourceChoices(m_bases, m_about).rows();
    if (row < 0 || row >= rows.size())
        return nullptr;
    auto* model = new SourcePickerModel(rows[row]);
    auto* view = new SourcePickerView(model, parent);
    model->setParent(view);
    return view;
}

void SourcesSectionView::rebuild()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_layout->addWidget(BlockText::sectionHeading(SourceChoices::header(), this));
    const QList<SourceChoices::Row> rows = SourceChoices(m_bases, m_about).rows();
    for (int i = 0; i < rows.size(); ++i) {
        const SourceChoices::Row& row = rows[i];
        QPushButton* button = rowButton(this);
        button->setObjectName(QStringLiteral("sourceRow"));
        auto* inner = new QHBoxLayout(button);
        auto* icon = new QLabel(button);
        icon->setPixmap(Symbols::icon(row.symbol, Theme::foreground()).pixmap(16, 16));
        inner->addWidget(icon);
        inner->addWidget(sourceRowLabel(row.title, Theme::font(13), Theme::foreground(), button));
        inner->addStretch();
        QLabel* value = sourceRowLabel(row.value, Theme::nsFont(12), SettingsLook::detailColor(), button);
        value->setObjectName(QStringLiteral("rowValue"));
        value->setWordWrap(false);
        inner->addWidget(value);
        button->setAccessibleName(row.title);
        button->setAccessibleDescription(row.value);
        connect(button, &QPushButton::clicked, this, [this, i] { Q_EMIT pickerRequested(i); });
        m_rows.append(button);
        m_layout->addWidget(button);
    }
    m_layout->addWidget(
        sourceRowLabel(SourceChoices::footer(), Theme::nsFont(11), Theme::secondaryColor(), this));
}
