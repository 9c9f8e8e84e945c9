#pragma once

#include "mission/Vault.h"

// The vault on this device as Mission Control sees it: the folder choice, the offline feed, the
// title search, to-do edits, quick notes and the sample vault, over the phone folder's vault
// reader and editor. Registered at start with install(). The reading and writing calls block and
// may run on several threads at once; they keep no state of their own.
class PhoneVault final : public Vault
{
public:
    // Makes this the process's vault.
    static void install();

    bool isChosen() const override;
    std::optional<QString> root() override;
    std::optional<QString> lastProblem() const override;
    std::optional<QString> keep(const QString& folder) override;
    void forget() override;
    void setCachedRoot(const QString& folder) override;
    std::optional<QString> makeSampleVault() override;

    Mission mission(const QString& folder) override;
    QList<Mission::SearchHit> search(const QString& folder, const QString& query) override;
    EditError setTodo(const QString& folder, const QString& path, qint64 line, const QString& raw, bool done,
                      bool cancel) override;
    EditError newNote(const QString& folder, const QString& text) override;
};
