#include "mission/mail/ThumbnailCache.h"

#include "mission/MissionMail.h"

#include <QPointer>

ThumbnailCache::ThumbnailCache(MissionMail& mail, int px, QObject* parent)
    : QObject(parent), m_mail(mail), m_px(px)
{}

ThumbnailCache::State ThumbnailCache::state(qint64 id)
{
    const auto it = m_states.constFind(id);
    if (it != m_states.constEnd())
        return *it;
    m_states.insert(id, State::loading);
    m_mail.photo(id, m_px, [self = QPointer(this), id](const std::optional<QImage>& image) {
        if (!self)
            return;
        if (image) {
            self->m_images.insert(id, *image);
            self->m_states.insert(id, State::shown);
        } else {
            self->m_states.insert(id, State::failed);
        }
        Q_EMIT self->changed(id);
    });
    // A photo already in the mail requests' cache answers at once.
    return m_states.value(id);
}

QImage ThumbnailCache::image(qint64 id) const
{
    return m_images.value(id);
}
