#pragma once

#include "mission/ScanPdfEngine.h"

#include <QByteArray>

#include <memory>

class QPdfDocument;

// A scan fetched from the home base, opened as a PDF document from its bytes in memory. The store
// checks with it that a reply is a document with at least one page; the scan sheet shows it. Lives
// on the thread that opened it. QtPdf comes with the first scan (ScanPdfEngine); where it cannot be
// loaded, no bytes open.
class ScanDocument
{
public:
    ~ScanDocument();

    // The document, or nothing when the bytes do not open as a PDF with at least one page.
    static std::unique_ptr<ScanDocument> open(const QByteArray& bytes);
    // The same test alone. Any thread.
    static bool hasPages(const QByteArray& bytes);

    QPdfDocument* pdf() const { return m_pages->pdf(); }
    int pageCount() const { return m_pages->pageCount(); }

private:
    explicit ScanDocument(std::unique_ptr<ScanPdfEngine::Pages> pages);

    std::unique_ptr<ScanPdfEngine::Pages> m_pages;
};
