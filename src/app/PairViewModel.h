#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class HomeBaseStatus;

// The pairing window's state: the link a phone scans to pair with this computer, as a QR code,
// and a way to copy the link as text instead. The link is read afresh whenever the status object
// publishes or the window asks (reload), so a relay identity that appears while the window is
// open replaces the explanation with the code.
class PairViewModel : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        // A link exists and its QR code could be made.
        code,
        // No relay identity yet, or no code could be made from the link.
        noLink,
    };

    explicit PairViewModel(HomeBaseStatus& status, QObject* parent = nullptr);

    State state() const { return m_qr.isNull() ? State::noLink : State::code; }
    // The link as last read; nothing while there is none.
    std::optional<QUrl> link() const { return m_link; }
    // The link's QR code, one module per 10 × 10 pixels; null in the noLink state.
    QImage qrImage() const { return m_qr; }
    bool copied() const { return m_copied; }
    QString copyButtonTitle() const;

    static QString instructionText();
    static QString warningText();
    static QString noLinkText();

    // The QR code of text's UTF-8 bytes at error correction M, sharp square modules of 10 × 10
    // pixels inside a light margin; nothing when the text cannot be encoded.
    static std::optional<QImage> qrImage(const QString& text);

    // Reads the link again and remakes the code.
    void reload();
    // Puts the link's text on the clipboard and remembers that it was copied.
    void copyLink(const QUrl& link);
    // The copy button: copies the link read at the last reload.
    void copyCurrentLink();

Q_SIGNALS:
    void changed();

private:
    HomeBaseStatus& m_status;
    std::optional<QUrl> m_link;
    QImage m_qr;
    bool m_copied = false;
};
