#pragma once

#include "platform/ProcessLauncher.h"

// Runs programs with QProcess. A child still running when its ChildProcess object goes away is
// left running: QProcess would otherwise kill it and wait, and the app must be able to quit
// without waiting for its built-in server.
class SystemProcessLauncher final : public ProcessLauncher
{
    Q_OBJECT
public:
    explicit SystemProcessLauncher(QObject* parent = nullptr);
    ~SystemProcessLauncher() override;

    ChildProcess* start(const ProcessSpec& spec) override;
    void run(const ProcessSpec& spec, QObject* context, CommandCallback done) override;
};
