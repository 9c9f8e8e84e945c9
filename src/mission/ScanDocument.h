#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QBuffer;
class QPdfDocument;

// A scan fetched from the home base, opened as a PDF document from its bytes in memory. The store
// checks with it that a reply is a document with at least one page; the scan sheet shows it. Lives
// on the thread that opened it.
class ScanDocument : public QObject
{
    Q_OBJECT
public:
    ~ScanDocument() override;

    // The document, or nothing when the bytes do not open as a PDF with at least one page.
    static std::unique_ptr<ScanDocument> open(const QByteArray& bytes);
    // The same test alone. Any thread.
    static bool hasPages(const QByteArray& bytes);

    QPdfDocument* pdf() const { return m_pdf; }
    int pageCount() const;

private:
    ScanDocument();

    QBuffer* m_buffer = nullptr;
    QPdfDocument* m_pdf = nullptr;
};
