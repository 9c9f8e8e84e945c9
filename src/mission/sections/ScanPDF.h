#pragma once

#include <QPdfView>

class ScanDocument;

// The PDF view of a scan: every page one under the other, scaled to the view's width, on black in
// both looks. Showing the document it already shows changes nothing; another one is scaled to fit
// again.
class ScanPDF : public QPdfView
{
    Q_OBJECT
public:
    explicit ScanPDF(QWidget* parent = nullptr);

    ScanDocument* scan() const { return m_scan; }
    void setScan(ScanDocument* scan);

private:
    ScanDocument* m_scan = nullptr;
};
