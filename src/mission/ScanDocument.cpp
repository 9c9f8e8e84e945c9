/*
 * Opens PDF bytes through ScanPdfEngine and builds a ScanDocument only from pages that opened, so
 * m_pages is set in every instance and the header's accessors can use it unchecked.
 */
#include "mission/ScanDocument.h"

ScanDocument::ScanDocument(std::unique_ptr<ScanPdfEngine::Pages> pages) : m_pages(std::move(pages)) {}

ScanDocument::~ScanDocument() = default;

std::unique_ptr<ScanDocument> ScanDocument::open(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    const ScanPdfEngine* engine = ScanPdfEngine::loaded();
    if (!engine)
        return nullptr;
    std::unique_ptr<ScanPdfEngine::Pages> pages = engine->open(bytes);
    if (!pages)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ScanDocument>(new ScanDocument(std::move(pages)));
}

bool ScanDocument::hasPages(const QByteArray& bytes)
{
    return open(bytes) != nullptr;
}
