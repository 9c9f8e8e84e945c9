#pragma once

#include "mission/ScanPdfEngine.h"

#include <QWidget>

#include <memory>

class QPdfDocument;
class ScanDocument;

// The PDF view of a scan: every page one under the other, scaled to the view's width, on black in
// both looks. Showing the document it already shows changes nothing; another one is scaled to fit
// again. QtPdf's view inside is made with the first scan shown.
class ScanPDF : public QWidget
{
    Q_OBJECT
public:
    explicit ScanPDF(QWidget* parent = nullptr);
    ~ScanPDF() override;

    ScanDocument* scan() const { return m_scan; }
    void setScan(ScanDocument* scan);
    // The document on screen, if any.
    QPdfDocument* document() const;

private:
    ScanDocument* m_scan = nullptr;
    std::unique_ptr<ScanPdfEngine::View> m_view;
};
