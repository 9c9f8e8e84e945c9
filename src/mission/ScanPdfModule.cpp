// QtPdf's side of ScanDocument and ScanPDF, built as a module that the app loads when it first
// checks or shows a scan. It links QtPdf and Qt, nothing of the app's own code.
#include "mission/ScanPdfEngine.h"

#include <QBuffer>
#include <QPalette>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>
#include <QWidget>

#include <type_traits>

namespace {

class Pages final : public ScanPdfEngine::Pages
{
public:
    Pages() : m_pdf(std::make_unique<QPdfDocument>()) {}

    bool load(const QByteArray& bytes)
    {
        m_buffer.setData(bytes);
        if (!m_buffer.open(QIODevice::ReadOnly))
            return false;
        m_pdf->load(&m_buffer);
        return m_pdf->status() == QPdfDocument::Status::Ready && m_pdf->pageCount() > 0;
    }

    QPdfDocument* pdf() const override { return m_pdf.get(); }
    int pageCount() const override { return m_pdf->pageCount(); }

private:
    QBuffer m_buffer;
    // The document reads from the buffer to its end, so it is declared after it and goes first.
    std::unique_ptr<QPdfDocument> m_pdf;
};

class View final : public ScanPdfEngine::View
{
public:
    explicit View(QWidget* parent) : m_view(new QPdfView(parent))
    {
        m_view->setObjectName(QStringLiteral("ScanPdfView"));
        m_view->setPageMode(QPdfView::PageMode::MultiPage);
        m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        m_view->setFrameShape(QFrame::NoFrame);
        // The view paints around its pages with the palette's dark role.
        QPalette p = m_view->palette();
        for (const auto role : {QPalette::Dark, QPalette::Window, QPalette::Base})
            p.setColor(role, Qt::black);
        m_view->setPalette(p);
        m_view->viewport()->setAutoFillBackground(true);
        m_view->viewport()->setPalette(p);
        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }

    ~View() override { delete m_view; }

    QWidget* widget() const override { return m_view; }
    QPdfDocument* document() const override { return m_view->document(); }
    void show(QPdfDocument* document) override
    {
        m_view->setDocument(document);
        m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    }

private:
    QPdfView* m_view;
};

class Engine final : public ScanPdfEngine
{
public:
    std::unique_ptr<ScanPdfEngine::Pages> open(const QByteArray& bytes) const override
    {
        if (bytes.isEmpty())
            return nullptr;
        auto pages = std::make_unique<::Pages>();
        if (!pages->load(bytes))
            return nullptr;
        return pages;
    }

    std::unique_ptr<ScanPdfEngine::View> makeView(QWidget* parent) const override
    {
        return std::make_unique<::View>(parent);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT ScanPdfEngine* dunmere_make_scan_pdf_engine()
{
    return new Engine;
}

// The type checks what the app resolves.
static_assert(std::is_same_v<decltype(&dunmere_make_scan_pdf_engine), MakeScanPdfEngine>);
