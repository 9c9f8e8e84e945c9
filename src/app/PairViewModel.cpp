#include "app/PairViewModel.h"

#include "app/HomeBaseStatus.h"
#include "platform/QrCode.h"
#include "platform/QrImage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

constexpr int kModulePixels = 10;
// The standard's light margin, so the code reads well on a dark window too.
constexpr int kQuietZone = 4;

} // namespace

PairViewModel::PairViewModel(HomeBaseStatus& status, QObject* parent) : QObject(parent), m_status(status)
{
    connect(&m_status, &HomeBaseStatus::changed, this, &PairViewModel::reload);
    reload();
}

QString PairViewModel::copyButtonTitle() const
{
    return m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy the link instead");
}

QString PairViewModel::instructionText()
{
    return QStringLiteral("On the phone: Quorrel → Settings → Home bases → Scan a pairing code.");
}

QString PairViewModel::warningText()
{
    return QStringLiteral("The code holds this machine's token. Show it only to your own phone.");
}

QString PairViewModel::noLinkText()
{
    return QStringLiteral(
        "No relay identity yet. Run bin/relay-setup in ~/FarcallMac, then restart the home base.");
}

std::optional<QImage> PairViewModel::qrImage(const QString& text)
{
    const std::optional<QrCode> code = QrCode::encode(text.toUtf8());
    if (!code)
        return std::nullopt;
    QImage image = QrImage::render(*code, kModulePixels, kQuietZone);
    if (image.isNull())
        return std::nullopt;
    return image;
}

void PairViewModel::reload()
{
    std::optional<QUrl> link = m_status.pairingLink();
    QImage qr;
    if (link) {
        if (std::optional<QImage> made = qrImage(link->toString(QUrl::FullyEncoded)))
            qr = *made;
    }
    if (link == m_link && qr.isNull() == m_qr.isNull())
        return;
    m_link = std::move(link);
    m_qr = qr;
    Q_EMIT changed();
}

void PairViewModel::copyLink(const QUrl& link)
{
    auto* data = new QMimeData;
    data->setText(link.toString(QUrl::FullyEncoded));
    // The link carries this machine's token: clipboard managers are asked not to keep it in their
    // history.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data);
    if (!m_copied) {
        m_copied = true;
        Q_EMIT changed();
    }
}

void PairViewModel::copyCurrentLink()
{
    if (m_link)
        copyLink(*m_link);
}
