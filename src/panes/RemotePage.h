#pragma once

#include "core/HomeBase.h"

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// The page view of the preview pane for a home base that renders pages itself: the base opens the
// address in its own browser and answers with a screenshot, and the user drives that browser from
// here (clicks on the screenshot, typed text, Enter, Back). Page loads report through the pane's
// spinner and failure sentence (loadingSet, failedSet); actions report in the caption line and
// leave the last screenshot in place.
class RemotePage : public QObject
{
    Q_OBJECT
public:
    // The answer of both endpoints. Every member may be absent.
    struct Reply
    {
        std::optional<QString> url;
        std::optional<QString> title;
        // A screenshot: standard Base64 of an image file.
        std::optional<QString> image;
        std::optional<QString> error;
        // The page's size in page coordinates.
        std::optional<qint64> w;
        std::optional<qint64> h;

        static std::optional<Reply> fromJson(const QJsonObject& object);
    };

    static constexpr std::chrono::milliseconds kTimeout{110'000};
    // The width a page is asked for at desktop size, and the least height ever asked for.
    static constexpr int kDesktopWidth = 1024;
    static constexpr int kMinHeight = 300;
    // The largest answer read; a screenshot bigger than this is not shown.
    static constexpr qint64 kMaxReplyBytes = 48LL * 1024 * 1024;
    // The stored preference of fitting the page to the pane, shared by every remote page.
    static QString fitKey() { return QStringLiteral("preview.fit"); }

    RemotePage(const HomeBase& base, const QUrl& url, int reloadTick, qreal barHeight = 44,
               QObject* parent = nullptr);
    ~RemotePage() override;

    const HomeBase& base() const { return m_base; }
    qreal barHeight() const { return m_barHeight; }

    // What a load is keyed by: the address, the reload counter, fit and the width in whole points.
    // A change of any of them (once the view has a size) loads the page again.
    void setUrl(const QUrl& url);
    void setReloadTick(int tick);
    // The space the view is given, in points (the bar included).
    void setViewport(qreal width, qreal height);
    bool fit() const;
    void setFit(bool fit);

    // The width the screenshot is shown at in a view this wide.
    qreal shownWidth(qreal viewWidth) const;

    const QImage& image() const { return m_image; }
    const QString& caption() const { return m_caption; }
    qreal pageWidth() const { return m_pageWidth; }
    bool showsImage() const { return !m_image.isNull() && m_pageWidth > 0; }
    bool isActing() const { return m_acting; }
    const QString& typed() const { return m_typed; }
    void setTyped(const QString& typed);

    // Asks for a screenshot of the page for a pane of this size.
    void load(qreal width, qreal height);
    // Sends one action; its answer is a new screenshot.
    void act(const QJsonObject& action);
    // Takes a reply's screenshot, page width and caption; false when it holds no usable image.
    bool show(const Reply& reply);
    // A click at (x, y) on the screenshot shown width points wide.
    void tap(qreal x, qreal y, qreal width);
    // Types the field's text into the page, then Enter when asked.
    void send(bool enter);
    void goBack();

Q_SIGNALS:
    // The pane's loading flag and failure sentence, as this page sets them.
    void loadingSet(bool loading);
    void failedSet(const std::optional<QString>& failed);
    void imageChanged();
    void captionChanged();
    void actingChanged(bool acting);
    void typedChanged(const QString& typed);
    void fitChanged(bool fit);

private:
    void reloadIfKeyChanged();
    void setCaption(const QString& caption);
    void setActing(bool acting);
    QString name() const;

    HomeBase m_base;
    QUrl m_url;
    int m_reloadTick;
    qreal m_barHeight;
    std::optional<QSizeF> m_viewport;
    QString m_loadedKey;
    QImage m_image;
    QString m_caption;
    qreal m_pageWidth = 0;
    bool m_acting = false;
    QString m_typed;
    // The context of the running load: deleting it drops the load's answer.
    QPointer<QObject> m_load;
};
