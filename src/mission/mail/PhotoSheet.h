#pragma once

#include <QDialog>

class MissionMail;
class QScrollArea;
class ThumbnailCache;

// One photo of a message at full size (fetched from the Mac at 1600 pixels), fitted to the sheet
// and zoomable from 1× to 4×: a pinch, Ctrl with the wheel and the sheet's buttons all set the
// same scale through one clamp. A pinch sets the scale to its own magnification (a new pinch
// starts again from 1×), and the last value stays. "That picture is not on the home base." when the Mac
// has no such photo.
class PhotoSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kPixels = 1600;

    PhotoSheet(qint64 id, MissionMail& mail, QWidget* parent = nullptr);

    // Opens the sheet over anchor's window, window-modal; it deletes itself when closed.
    static PhotoSheet* present(qint64 id, MissionMail& mail, QWidget* anchor);

    static qreal clampScale(qreal scale) { return std::clamp(scale, 1.0, 4.0); }

    qreal scale() const { return m_scale; }
    void setScale(qreal scale);
    // The photo shown (the sheet's own fetch), for tests and the accessibility text.
    ThumbnailCache& photo() const { return *m_photo; }
    static QString missingText() { return QStringLiteral("That picture is not on the home base."); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    qint64 m_id;
    qreal m_scale = 1.0;
    // The magnification of the pinch under way (native touchpad gestures report steps).
    qreal m_pinch = 1.0;
    ThumbnailCache* m_photo;
    QScrollArea* m_scroll;
    QWidget* m_canvas;
};
