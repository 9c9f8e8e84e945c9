#pragma once

#include "core/BaseInfo.h"
#include "core/HomeBase.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Which home base feeds Mission Control, and which feed its Today e-mail and texts rows, worked out
// from three stored choices and from what each base said of itself. Nothing here is stored except
// the "missionMissing" list that updateMissionMissing() writes.
struct MissionSources
{
    // The stored choices: "missionSource" ("phone", "base:<id>" or automatic), "emailSource" and
    // "textsSource" ("off", "base:<id>" or automatic).
    QString missionSource;
    QString emailSource;
    QString textsSource;
    QList<HomeBase> bases;
    QHash<QString, BaseInfo> about;
    // A vault folder is chosen on this device, so the phone-alone mode has data to show.
    bool vaultChosen = false;

    // The three choices and the vault flag as stored now, with the given bases and answers.
    static MissionSources current(const QList<HomeBase>& bases, const QHash<QString, BaseInfo>& about);

    std::optional<HomeBase> missionBase() const;
    std::optional<HomeBase> emailBase() const;
    std::optional<HomeBase> textsBase() const;

    // The value "missionMissing" should hold, or nothing when it should keep its value (no
    // Mission Control base, or a base that has not described itself yet).
    std::optional<QString> missing() const;
    // Stores missing() when there is one.
    void updateMissionMissing() const;

    // The pseudo base that stands for the phone-alone mode on this device.
    static HomeBase phonePseudoBase();
    // A vault folder is kept for this device, or the sample vault is in use.
    static bool vaultIsChosen();
};
