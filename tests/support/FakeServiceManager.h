#pragma once

#include "platform/ServiceManager.h"

#include <QPointer>

#include <optional>

// A service a test describes. Restarts are counted and answered with a preset result, or kept
// waiting until the test answers them.
class FakeServiceManager final : public ServiceManager
{
    Q_OBJECT
public:
    explicit FakeServiceManager(QString label = QStringLiteral("test.homebase"), QObject* parent = nullptr);

    QString label() const override { return m_label; }
    bool isInstalled() const override { return m_installed; }
    QMap<QString, QString> environment() const override
    {
        return m_installed ? m_environment : QMap<QString, QString>{};
    }
    void restart(QObject* context, RestartCallback done) override;

    void setInstalled(bool installed) { m_installed = installed; }
    void setEnvironment(const QMap<QString, QString>& environment) { m_environment = environment; }
    // The answer given at once to each restart; nothing keeps restarts waiting for answerRestarts().
    void setRestartAnswer(const std::optional<CommandResult>& answer) { m_answer = answer; }
    int restartCount() const { return m_restarts; }
    // Answers every waiting restart.
    void answerRestarts(const CommandResult& result);

private:
    struct Waiting
    {
        QPointer<QObject> context;
        bool hasContext = false;
        RestartCallback done;
    };

    QString m_label;
    bool m_installed = false;
    QMap<QString, QString> m_environment;
    std::optional<CommandResult> m_answer;
    int m_restarts = 0;
    QList<Waiting> m_waiting;
};
