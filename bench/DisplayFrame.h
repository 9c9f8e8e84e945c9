#pragma once

// The moment a launched program's first frame is on screen, from the display server's own account
// rather than the program's: the bench connects to the display itself and watches, through the
// DAMAGE extension, what is drawn into the program's top-level window.
//
// The rule: from the moment the window is mapped, every damage report of the window (raw
// rectangles, one report for each drawing request the server carries out) marks its area drawn.
// The first frame is complete at the arrival of the report that leaves every pixel of the window
// drawn since it was mapped; a change of the window's size starts the count again, since the new
// size needs a whole frame of its own. The time taken is the report's arrival at the bench, so the
// server's own delay in carrying out the drawing counts, as it does for the user.
//
// Not the end of the first burst of drawing after the map, once the window has been quiet for a
// while: Qt programs draw their whole window a second time some 10-110 ms after the first, so such
// a rule would count the second frame in some launches and not in others.
//
// The window is the first top-level window mapped after launched() that is not an override-redirect
// one (menus, tool tips) and whose _NET_WM_PID, when set, is the launched process. Each top-level
// window is watched from its creation, so no drawing done right after the map is missed.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <poll.h>
#include <sys/types.h>

class DisplayFrame
{
public:
    using Clock = std::chrono::steady_clock;

    DisplayFrame()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            m_problem = "cannot connect to the display";
            return;
        }
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present) {
            m_problem = "the display has no DAMAGE extension";
            return;
        }
        m_damageEvent = damage->first_event;
        // The extension reports nothing until the version is agreed.
        std::free(xcb_damage_query_version_reply(
            m_connection,
            xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = atom("_NET_WM_PID");
        xcb_flush(m_connection);
    }
    ~DisplayFrame()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    DisplayFrame(const DisplayFrame&) = delete;
    DisplayFrame& operator=(const DisplayFrame&) = delete;

    // Empty when the display can be watched.
    const std::string& problem() const { return m_problem; }
    // To poll for the display's reports.
    int fd() const { return xcb_get_file_descriptor(m_connection); }
    // The connection to the display was lost: nothing more will be reported.
    bool lost() const { return xcb_connection_has_error(m_connection) != 0; }

    // Before a launch: reads what is left of the last one and forgets its window.
    void expectLaunch()
    {
        readPending();
        m_pid = 0;
        m_window = 0;
        m_complete.reset();
        m_width = m_height = 0;
        m_drawn.clear();
        m_drawnCount = 0;
    }
    // Right after the launch: the window to watch is pid's. Nothing is read in between, so no map of
    // the new process is judged before its pid is known.
    void launched(pid_t pid) { m_pid = pid; }

    // Reads every report the display has sent so far.
    void readPending()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            handle(event, Clock::now());
            std::free(event);
        }
    }

    // When the window's first frame was complete on screen, once it is.
    std::optional<Clock::time_point> complete() const { return m_complete; }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t out = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return out;
    }

    // The process a window says it belongs to; nothing when it does not say.
    std::optional<pid_t> pidOf(xcb_window_t window)
    {
        if (m_pidAtom == XCB_ATOM_NONE)
            return std::nullopt;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        std::optional<pid_t> out;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            out = pid_t(*static_cast<const uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return out;
    }

    void handle(const xcb_generic_event_t* event, Clock::time_point at)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (created->parent == m_root && !created->override_redirect) {
                const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
                xcb_damage_create(m_connection, damage, created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                xcb_flush(m_connection);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (m_window == 0 && m_pid != 0 && !mapped->override_redirect) {
                const std::optional<pid_t> owner = pidOf(mapped->window);
                if (!owner || *owner == m_pid)
                    m_window = mapped->window;
            }
        } else if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            if (damage->drawable == m_window && !m_complete)
                markDrawn(damage->area, damage->geometry, at);
        }
    }

    void markDrawn(const xcb_rectangle_t& area, const xcb_rectangle_t& geometry, Clock::time_point at)
    {
        if (geometry.width != m_width || geometry.height != m_height) {
            m_width = geometry.width;
            m_height = geometry.height;
            m_drawn.assign(size_t(m_width) * m_height, 0);
            m_drawnCount = 0;
        }
        const int left = std::max(0, int(area.x));
        const int top = std::max(0, int(area.y));
        const int right = std::min(int(m_width), int(area.x) + int(area.width));
        const int bottom = std::min(int(m_height), int(area.y) + int(area.height));
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                char& pixel = m_drawn[size_t(y) * m_width + size_t(x)];
                if (!pixel) {
                    pixel = 1;
                    ++m_drawnCount;
                }
            }
        }
        if (m_drawnCount > 0 && m_drawnCount == m_drawn.size())
            m_complete = at;
    }

    xcb_connection_t* m_connection = nullptr;
    std::string m_problem;
    uint8_t m_damageEvent = 0;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    pid_t m_pid = 0;
    xcb_window_t m_window = 0;
    std::optional<Clock::time_point> m_complete;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    std::vector<char> m_drawn;
    size_t m_drawnCount = 0;
};
