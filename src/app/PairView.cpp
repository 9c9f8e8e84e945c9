#include "app/PairView.h"

#include "app/PairViewModel.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kQrSide = 260;
constexpr int kTextWidth = 280;

// The code stretched to its square without smoothing, so every module stays a sharp square.
class QrPicture : public QWidget
{
public:
    explicit QrPicture(const PairViewModel* model, QWidget* parent) : QWidget(parent), m_model(model)
    {
        setFixedSize(kQrSide, kQrSide);
        setAccessibleName(QStringLiteral("Pairing code"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QImage image = m_model->qrImage();
        if (image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rect(), image);
    }

private:
    const PairViewModel* m_model;
};

QLabel* centredText(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFixedWidth(kTextWidth);
    label->setFont(font);
    return label;
}

} // namespace

PairView::PairView(PairViewModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    m_model->setParent(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_qr = new QrPicture(m_model, this);
    m_instruction = centredText(PairViewModel::instructionText(), Theme::systemFont(12), this);
    m_warning = centredText(PairViewModel::warningText(), Theme::systemFont(10), this);
    m_copy = new QPushButton(this);
    m_noLink = centredText(PairViewModel::noLinkText(), Theme::systemFont(13), this);
    m_noLink->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    for (QWidget* w : {m_qr, static_cast<QWidget*>(m_instruction), static_cast<QWidget*>(m_warning),
                       static_cast<QWidget*>(m_copy), static_cast<QWidget*>(m_noLink)})
        layout->addWidget(w, 0, Qt::AlignHCenter);

    connect(m_copy, &QPushButton::clicked, m_model, &PairViewModel::copyCurrentLink);
    connect(m_model, &PairViewModel::changed, this, &PairView::render);
    render();
}

void PairView::render()
{
    // Secondary text: the window's text colour, faded as far as it still reads.
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText,
                       Theme::fadedText(secondary.color(QPalette::WindowText), 0.6, Theme::current()));
    m_warning->setPalette(secondary);

    const bool code = m_model->state() == PairViewModel::State::code;
    m_qr->setVisible(code);
    m_instruction->setVisible(code);
    m_warning->setVisible(code);
    m_copy->setVisible(code);
    m_noLink->setVisible(!code);
    m_copy->setText(m_model->copyButtonTitle());
    m_qr->update();
}

void PairView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the window comes up it shows the link as it is now.
    m_model->reload();
}

void PairView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PairView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_model->reload();
    else if (event->type() == QEvent::PaletteChange)
        render();
}
