#include "mission/ScanDocument.h"

#include <QBuffer>
#include <QPdfDocument>

ScanDocument::ScanDocument() : m_buffer(new QBuffer(this)), m_pdf(new QPdfDocument(this)) {}

ScanDocument::~ScanDocument()
{
    // The document reads from the buffer to its end.
    delete m_pdf;
    m_pdf = nullptr;
}

std::unique_ptr<ScanDocument> ScanDocument::open(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    std::unique_ptr<ScanDocument> document(new ScanDocument);
    document->m_buffer->setData(bytes);
    if (!document->m_buffer->open(QIODevice::ReadOnly))
        return nullptr;
    document->m_pdf->load(document->m_buffer);
    if (document->m_pdf->status() != QPdfDocument::Status::Ready || document->m_pdf->pageCount() < 1)
        return nullptr;
    return document;
}

bool ScanDocument::hasPages(const QByteArray& bytes)
{
    return open(bytes) != nullptr;
}

int ScanDocument::pageCount() const
{
    return m_pdf->pageCount();
}
