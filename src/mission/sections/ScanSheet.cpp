#include "mission/sections/ScanSheet.h"

#include "mission/sections/ScanPDF.h"
#include "mission/sections/ScanSheetModel.h"
#include "mission/sections/SectionKit.h"
#include "ui/BlockText.h"
#include "ui/BusySpinner.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

ScanSheet::ScanSheet(const QString& path, MissionMail& mail, QWidget* parent)
    : QWidget(parent), m_model(new ScanSheetModel(path, mail, this))
{
    setObjectName(QStringLiteral("ScanSheet"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::isPro() ? Theme::windowBackground() : QColor(Qt::black));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 8, 10, 8);
    m_done = new QToolButton(bar);
    m_done->setObjectName(QStringLiteral("ScanDone"));
    m_done->setText(QStringLiteral("Done"));
    m_done->setAutoRaise(true);
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setFont(Theme::font(14));
    m_done->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; "
                                         "padding: 4px 6px; }")
                              .arg(Theme::tint().name(QColor::HexArgb)));
    barLayout->addWidget(m_done);
    barLayout->addStretch(1);
    barLayout->addWidget(new BlockText(QStringLiteral("Scan"), BlockTitle::kSize, bar));
    barLayout->addStretch(1);
    // Balances the Done button so that the title stands in the middle.
    barLayout->addSpacing(m_done->sizeHint().width());
    layout->addWidget(bar);

    m_loading = new QWidget(this);
    auto* loading = new QHBoxLayout(m_loading);
    loading->addStretch(1);
    auto* spinner = new BusySpinner(16, m_loading);
    spinner->setColor(Theme::mutedColor());
    loading->addWidget(spinner);
    loading->addWidget(SectionKit::plainLabel(QStringLiteral("Loading the scan\u2026"), Theme::font(13),
                                              Theme::mutedColor(), m_loading));
    loading->addStretch(1);
    layout->addWidget(m_loading, 1);

    m_failure = SectionKit::plainLabel(QString(), Theme::font(13), Theme::mutedColor(), this);
    m_failure->setObjectName(QStringLiteral("ScanFailure"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(m_failure, 1);

    m_pdf = new ScanPDF(this);
    layout->addWidget(m_pdf, 1);

    connect(m_done, &QToolButton::clicked, this, &ScanSheet::dismissed);
    connect(m_model, &ScanSheetModel::stateChanged, this, &ScanSheet::sync);
    sync();
}

void ScanSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->load();
}

void ScanSheet::sync()
{
    const ScanSheetModel::State state = m_model->state();
    m_loading->setVisible(state == ScanSheetModel::State::loading);
    m_failure->setVisible(state == ScanSheetModel::State::failed);
    m_failure->setText(m_model->failure());
    m_pdf->setVisible(state == ScanSheetModel::State::shown);
    m_pdf->setScan(m_model->document());
}
