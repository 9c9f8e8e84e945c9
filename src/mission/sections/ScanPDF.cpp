#include "mission/sections/ScanPDF.h"

#include "mission/ScanDocument.h"

#include <QPalette>

ScanPDF::ScanPDF(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScanPDF"));
    // Black before the first page too, and where QtPdf could not be loaded.
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
}

ScanPDF::~ScanPDF() = default;

void ScanPDF::setScan(ScanDocument* scan)
{
    if (scan == m_scan)
        return;
    m_scan = scan;
    if (!m_view && scan) {
        if (const ScanPdfEngine* engine = ScanPdfEngine::loaded()) {
            m_view = engine->makeView(this);
            // Made after this widget may already be on screen.
            m_view->widget()->show();
        }
    }
    if (m_view)
        m_view->show(scan ? scan->pdf() : nullptr);
}

QPdfDocument* ScanPDF::document() const
{
    return m_view ? m_view->document() : nullptr;
}
