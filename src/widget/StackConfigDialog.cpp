#include "widget/StackConfigDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

StackConfigDialog::StackConfigDialog(const StackConfig& config, std::function<void(const QJsonObject&)> apply,
                                     QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)),
      m_smart(new QCheckBox(QStringLiteral("Most urgent first"), this))
{
    setWindowTitle(QStringLiteral("Quorrel Stack"));
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    // The chosen screens in their order, then the others in catalogue order.
    QList<Screen> order = config.screens;
    for (Screen s : allCases<Screen>()) {
        if (!order.contains(s))
            order.append(s);
    }
    for (Screen s : order) {
        auto* item = new QListWidgetItem(title(s), m_list);
        item->setData(Qt::UserRole, toString(s));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsDragEnabled);
        item->setCheckState(config.screens.contains(s) ? Qt::Checked : Qt::Unchecked);
    }
    m_smart->setChecked(config.smart);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(done, &QPushButton::clicked, this, [this, apply] {
        apply(this->config().toJson());
        accept();
    });

    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("Screens"), this));
    root->addWidget(m_list, 1);
    root->addWidget(m_smart);
    root->addWidget(buttons);
}

StackConfig StackConfigDialog::config() const
{
    StackConfig out;
    out.screens.clear();
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        if (const std::optional<Screen> s = fromString<Screen>(item->data(Qt::UserRole).toString()))
            out.screens.append(*s);
    }
    out.smart = m_smart->isChecked();
    return out;
}
