#include "mission/sections/FreshnessLine.h"

#include "mission/MissionStore.h"
#include "mission/sections/FreshTime.h"
#include "platform/Scheduler.h"
#include "ui/Theme.h"

FreshnessLine::FreshnessLine(MissionStore& store, QWidget* parent) : QLabel(parent), m_store(store)
{
    setObjectName(QStringLiteral("FreshnessLine"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFont(Theme::font(10));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Theme::secondaryColor());
    setPalette(p);
    connect(&store, &MissionStore::missionChanged, this, &FreshnessLine::sync);
    connect(&store, &MissionStore::liveChanged, this, &FreshnessLine::sync);
    sync();
}

void FreshnessLine::sync()
{
    const std::optional<Mission>& mission = m_store.mission();
    setVisible(mission.has_value());
    if (mission)
        setText(FreshTime::line(mission->freshness, m_store.live(), Scheduler::shared().now().toLocalTime()));
}
