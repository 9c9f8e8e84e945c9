#include "widget/StackProvider.h"

#include "platform/Scheduler.h"
#include "widget/SnapLoader.h"
#include "widget/StackConfig.h"
#include "widget/StackFlip.h"

#include <algorithm>
#include <memory>

namespace {

// Both loads of one stack entry; the entry is built once neither is pending.
struct StackLoad
{
    QList<Screen> screens;
    bool smart = true;
    std::function<void(const ScreenEntry&)> done;
    int pending = 0;
    LoadedSnap snap;
    std::optional<Entry> agents;

    void finish();
};

float scoreOf(const ScreenEntry& entry)
{
    return entry.relevance ? entry.relevance->score : 0.0f;
}

void StackLoad::finish()
{
    QList<ScreenEntry> entries;
    for (Screen screen : std::as_const(screens)) {
        if (screen == Screen::agents) {
            if (agents)
                entries.append(agentsScreenEntry(*agents));
        } else if (snap.snap) {
            entries.append(screenEntry(screen, *snap.snap, snap.savedAt));
        }
    }
    if (entries.isEmpty()) {
        done(unloadedEntry(screens.first()));
        return;
    }
    if (smart) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const ScreenEntry& a, const ScreenEntry& b) { return scoreOf(a) > scoreOf(b); });
    }
    qsizetype shown = 0;
    const QString pick = recentStackPick();
    if (!pick.isEmpty()) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (toString(entries[i].screen) == pick) {
                shown = i;
                break;
            }
        }
    }
    const qsizetype n = entries.size();
    float best = 0;
    for (const ScreenEntry& e : std::as_const(entries))
        best = std::max(best, scoreOf(e));
    ScreenEntry result = entries.at(shown);
    result.stack = StackNav{entries.at((shown + n - 1) % n).screen, entries.at((shown + 1) % n).screen,
                            int(shown + 1), int(n)};
    result.relevance = TimelineEntryRelevance{best, std::chrono::seconds(900)};
    done(result);
}

} // namespace

WidgetEntry StackProvider::placeholder(const WidgetContext&) const
{
    ScreenEntry entry = placeholderEntry(Screen::today);
    entry.stack = StackNav{Screen::vault, Screen::messages, 1, 13};
    return entry;
}

void StackProvider::snapshot(const WidgetContext& context, QObject* owner,
                             std::function<void(const WidgetEntry&)> done)
{
    if (context.isPreview) {
        done(placeholder(context));
        return;
    }
    const StackConfig config = StackConfig::fromJson(context.configuration);
    loadStackEntry(config.screens, config.smart, owner, [done](const ScreenEntry& entry) { done(entry); });
}

void StackProvider::timeline(const WidgetContext& context, QObject* owner,
                             std::function<void(const WidgetTimeline&)> done)
{
    const StackConfig config = StackConfig::fromJson(context.configuration);
    loadStackEntry(config.screens, config.smart, owner, [done](const ScreenEntry& entry) {
        done(WidgetTimeline{{entry}, Scheduler::shared().now().addSecs(900)});
    });
}

void loadStackEntry(const QList<Screen>& screens, bool smart, QObject* context,
                    std::function<void(const ScreenEntry&)> done)
{
    auto load = std::make_shared<StackLoad>();
    for (Screen s : screens) {
        if (!load->screens.contains(s))
            load->screens.append(s);
    }
    // An empty configuration stacks every screen in catalogue order, agents last.
    if (load->screens.isEmpty())
        load->screens = allCases<Screen>();
    load->smart = smart;
    load->done = std::move(done);
    const bool wantsAgents = load->screens.contains(Screen::agents);
    const bool wantsSnap = std::any_of(load->screens.cbegin(), load->screens.cend(),
                                       [](Screen s) { return s != Screen::agents; });
    load->pending = int(wantsAgents) + int(wantsSnap);
    if (wantsSnap) {
        loadSnap(context, [load](const LoadedSnap& snap) {
            load->snap = snap;
            if (--load->pending == 0)
                load->finish();
        });
    }
    if (wantsAgents) {
        loadAgentsEntry(context, [load](const Entry& entry) {
            load->agents = entry;
            if (--load->pending == 0)
                load->finish();
        });
    }
}

ScreenEntry agentsScreenEntry(const Entry& entry)
{
    ScreenEntry out;
    out.date = Scheduler::shared().now();
    out.screen = Screen::agents;
    out.count = entry.allowCount();
    out.countLabel = QStringLiteral("need Allow");
    for (const Chat& chat : entry.chats) {
        Line line;
        line.title = chat.title;
        line.detail = chat.note;
        line.tag = chat.badge;
        line.warn = chat.dot == Dot::allow;
        out.lines.append(line);
    }
    out.empty = entry.online ? QStringLiteral("No chats.") : QStringLiteral("Can't reach the home base.");
    out.online = entry.online;
    out.relevance = entry.relevance();
    return out;
}
