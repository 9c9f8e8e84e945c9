#include "main/RefreshLoop.h"

#include "main/ContentModel.h"
#include "main/MissionControlState.h"

#include <QPointer>

RefreshLoop::RefreshLoop(ContentModel& model, QObject* parent) : QObject(parent), m_model(model) {}

RefreshLoop::~RefreshLoop()
{
    stop();
}

void RefreshLoop::start()
{
    if (m_running)
        return;
    m_running = true;
    m_tick = 0;
    const quint64 run = ++m_run;
    m_model.refresh(false, false, [self = QPointer(this), run] {
        if (self && self->isCurrentRun(run))
            self->wait();
    });
}

void RefreshLoop::stop()
{
    if (!m_running)
        return;
    m_running = false;
    Scheduler::shared().cancel(m_timer);
    m_timer = 0;
}

void RefreshLoop::setChatOnPath(bool onPath)
{
    if (onPath == m_chatOnPath)
        return;
    m_chatOnPath = onPath;
    // Back from a chat: show what changed meanwhile without waiting for the next tick.
    if (!onPath)
        m_model.refresh(true, false);
}

void RefreshLoop::baseReached()
{
    // Beside the ticks, not one of them: the next tick still comes when it would have.
    if (m_running)
        m_model.refresh(false, false);
}

void RefreshLoop::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active)
        m_model.saveWhenInactive();
}

void RefreshLoop::wait()
{
    const quint64 run = m_run;
    m_timer = Scheduler::shared().after(kInterval, this, [this, run] {
        m_timer = 0;
        if (isCurrentRun(run))
            tick();
    });
}

void RefreshLoop::tick()
{
    ++m_tick;
    const MissionSources sources = m_model.missionSources();
    const bool fast = !sources.missionBase() || MissionControlState::shownSection() == MissionSection::agents;
    if (m_chatOnPath || !m_active || !(fast || m_tick % kSlowEvery == 0)) {
        wait();
        return;
    }
    const quint64 run = m_run;
    m_model.refresh(true, false, [self = QPointer(this), run] {
        if (self && self->isCurrentRun(run))
            self->wait();
    });
}
