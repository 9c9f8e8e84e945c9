#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// Room for the growing texts of a streamed reply, made before it is needed and away from the
// window's thread. A text that outgrows its block of memory moves to a larger one, and every page the
// move fills is touched for the first time: at a few megabytes that alone freezes a frame. The larger
// block is taken and its pages touched on a pool thread while the text still fits in its own; when
// it no longer does, it moves into that block, which costs a copy and nothing more. A block not ready
// in time is made on the spot, as a text without this would be.
//
// Several texts of one reply grow side by side at about the same length. Each is given a phase of
// its own (0 to kPhases - 1): its blocks are sized a fraction of a doubling apart from those of the
// other phases, so that no two of them move on the same frame. Texts that take turns (one shown
// while the next is written) share a phase and have a block made ready for each.
class RoomAhead
{
public:
    static constexpr int kPhases = 8;

    explicit RoomAhead(int phase, int texts = 1);
    ~RoomAhead();
    RoomAhead(RoomAhead&&) noexcept;
    RoomAhead& operator=(RoomAhead&&) noexcept;

    // Makes room in text, which nobody else holds, for `needed` characters before they are appended.
    void reserve(QString& text, qsizetype needed);

    // The size of the block a text of this phase that needs `needed` characters moves to: the
    // smallest of the phase's sizes that holds them.
    static qsizetype blockFor(qsizetype needed, int phase);

private:
    void prepare(qsizetype capacity, qsizetype touched);

    struct Blocks
    {
        // The size of the blocks being made (0: none).
        qsizetype preparing = 0;
        // Blocks ready, each held by nobody else.
        QList<QString> ready;
    };

    int m_phase = 0;
    int m_texts = 1;
    // Owns the wait for the blocks being made: a new one drops the blocks of the last.
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<Blocks> m_blocks;
};
