#pragma once

#include <chrono>
#include <functional>
#include <mutex>

// What the application object owns beyond its own children: the process-wide services made on
// first use. They end as the application object goes, before Qt takes anything of its own down:
// first the background work still queued or running is waited for (it may use any service), then
// the services go, the last made first, so each still finds the ones it was made with. Nothing of
// them is left to the end of the process, whose order nobody sets.
namespace AppLifetime {

enum class Stage
{
    // Thread pools and other work in flight: waited for first.
    work,
    // Everything else.
    services,
};

// Runs end as the application object goes: every work end before any service end, and within a
// stage the one registered last first. Registered while the ends run, it runs in the same round.
// Without an application object, at its destruction if one is made later, else never.
void atEnd(std::function<void()> end, Stage stage = Stage::services);

// True once the application object began to end its services: a service asked for then is made
// again and kept to the end of the process. A later application object starts afresh: what is made
// then is its own.
//
// Reads that can take long (the device calendar, the vault waiting for its notes) give up once it
// is true: the end waits for the work of the pools, and nobody would take their answer. Any thread.
bool ended();

// Blocks the calling thread for duration, or until the application object begins to end; false
// when it did. Never on the GUI thread.
bool waitUnlessEnded(std::chrono::milliseconds duration);

} // namespace AppLifetime

// One process-wide service that the application object owns: made on first use by make (a
// pointer to a new object), deleted as the application object goes (AppLifetime). Asked for after
// that, a new one is made and never deleted, so late callers (a destructor that cancels a timer)
// still find one. Safe from any thread. Meant as a static with nothing to do at the process's
// end: it never deletes in its own destructor.
template <typename T> class AppOwned
{
public:
    template <typename Make> T& get(Make make)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_object) {
            T* made = make();
            m_object = made;
            if (!AppLifetime::ended())
                AppLifetime::atEnd([this, made] { end(made); });
        }
        return *m_object;
    }
    // The service if it was made and has not ended.
    T* peek()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_object;
    }

private:
    void end(T* made)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_object == made)
                m_object = nullptr;
        }
        delete made;
    }

    std::mutex m_lock;
    T* m_object = nullptr;
};
