#include "mission/sections/ScanPDF.h"

#include "mission/ScanDocument.h"

#include <QPdfDocument>

ScanPDF::ScanPDF(QWidget* parent) : QPdfView(parent)
{
    setObjectName(QStringLiteral("ScanPDF"));
    setPageMode(QPdfView::PageMode::MultiPage);
    setZoomMode(QPdfView::ZoomMode::FitToWidth);
    setFrameShape(QFrame::NoFrame);
    // The view paints around its pages with the palette's dark role.
    QPalette p = palette();
    for (const auto role : {QPalette::Dark, QPalette::Window, QPalette::Base})
        p.setColor(role, Qt::black);
    setPalette(p);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(p);
}

void ScanPDF::setScan(ScanDocument* scan)
{
    if (scan == m_scan)
        return;
    m_scan = scan;
    setDocument(scan ? scan->pdf() : nullptr);
    setZoomMode(QPdfView::ZoomMode::FitToWidth);
}
