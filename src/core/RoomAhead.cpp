#include "core/RoomAhead.h"

#include "platform/OffThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Below this the library's own growth costs little.
constexpr qsizetype kSmallText = 16 * 1024;

// A text this full of its block has the next one made ready.
constexpr double kPrepareAt = 0.75;

} // namespace

RoomAhead::RoomAhead(int phase, int texts)
    : m_phase(phase % kPhases), m_texts(std::max(1, texts)), m_blocks(std::make_shared<Blocks>())
{}

RoomAhead::~RoomAhead() = default;
RoomAhead::RoomAhead(RoomAhead&&) noexcept = default;
RoomAhead& RoomAhead::operator=(RoomAhead&&) noexcept = default;

qsizetype RoomAhead::blockFor(qsizetype needed, int phase)
{
    double room = double(kSmallText) * std::exp2(double(phase % kPhases) / kPhases);
    while (room < double(needed))
        room *= 2;
    return qsizetype(room);
}

void RoomAhead::reserve(QString& text, qsizetype needed)
{
    if (needed < kSmallText)
        return;
    if (!m_blocks)
        m_blocks = std::make_shared<Blocks>();
    const qsizetype capacity = text.capacity();
    QList<QString>& ready = m_blocks->ready;
    if (needed <= capacity) {
        const bool larger = std::any_of(ready.cbegin(), ready.cend(), [capacity](const QString& block) {
            return block.capacity() > capacity;
        });
        if (double(needed) >= kPrepareAt * double(capacity) && !larger && m_blocks->preparing <= capacity)
            prepare(blockFor(capacity + 1, m_phase), capacity);
        return;
    }
    for (qsizetype i = 0; i < ready.size(); ++i) {
        if (ready[i].capacity() >= needed && ready[i].isDetached()) {
            QString block = ready.takeAt(i);
            block.append(QStringView(text));
            text.swap(block);
            return;
        }
    }
    // Not ready in time: made here.
    text.reserve(blockFor(needed, m_phase));
}

void RoomAhead::prepare(qsizetype capacity, qsizetype touched)
{
    // A new state, so that blocks of the last wait that come all the same go to nobody.
    m_context = std::make_unique<QObject>();
    m_blocks = std::make_shared<Blocks>();
    m_blocks->preparing = capacity;
    const int texts = m_texts;
    OffThread::run(
        OffThread::spare(), m_context.get(),
        [capacity, touched, texts] {
            auto blocks = std::make_shared<QList<QString>>();
            for (int i = 0; i < texts; ++i) {
                QString block;
                block.reserve(capacity);
                block.resize(std::min(touched, capacity));
                std::memset(static_cast<void*>(block.data()), 0, size_t(block.size()) * sizeof(QChar));
                block.truncate(0);
                blocks->append(std::move(block));
            }
            return blocks;
        },
        [state = m_blocks](const std::shared_ptr<QList<QString>>& blocks) {
            state->preparing = 0;
            state->ready = std::move(*blocks);
        });
}
