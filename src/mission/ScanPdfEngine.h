#pragma once

#include <QByteArray>

#include <memory>

class QPdfDocument;
class QWidget;

// QtPdf behind ScanDocument and ScanPDF. It lives in a module of its own (dunmere_pdf), loaded
// when the first scan is checked or shown: linked into the app, QtPdf and its image codecs would be
// mapped on every start, though most sessions never open a scan. The module holds nothing of the
// app's own code, only these interfaces' other side.
class ScanPdfEngine
{
public:
    // A PDF opened from bytes in memory; lives on the thread that opened it.
    class Pages
    {
    public:
        virtual ~Pages() = default;
        virtual QPdfDocument* pdf() const = 0;
        virtual int pageCount() const = 0;
    };

    // The view of a document: every page one under the other, scaled to the view's width, on black.
    class View
    {
    public:
        virtual ~View() = default;
        virtual QWidget* widget() const = 0;
        virtual QPdfDocument* document() const = 0;
        // Shows document (or nothing) scaled to fit again.
        virtual void show(QPdfDocument* document) = 0;
    };

    virtual ~ScanPdfEngine() = default;

    // The document, or nothing when the bytes do not open as a PDF with at least one page. Any
    // thread.
    virtual std::unique_ptr<Pages> open(const QByteArray& bytes) const = 0;
    // A view filling parent (its only child). The GUI thread.
    virtual std::unique_ptr<View> makeView(QWidget* parent) const = 0;

    // The loaded module's engine, or nothing (with one warning) when it cannot be loaded. Loads it
    // on the first call; any thread.
    static const ScanPdfEngine* loaded();
};

// The module's one entry point; the engine it returns lives as long as the process.
extern "C" using MakeScanPdfEngine = ScanPdfEngine * (*)();
inline constexpr char kMakeScanPdfEngine[] = "dunmere_make_scan_pdf_engine";
