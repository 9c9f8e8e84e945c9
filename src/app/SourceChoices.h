#pragma once

#include "core/BaseInfo.h"
#include "core/HomeBase.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// One choice of a source picker: the stored value, and its two lines.
struct SourceOption
{
    QString id;
    QString title;
    QString detail;

    bool operator==(const SourceOption&) const = default;
};

// Where the Today screen gets its vault, e-mail, texts and calendar on this device: four choices
// in the standard store, worked out again on every call from the listed bases, what each base said
// of itself and the stored values. Nothing is cached.
class SourceChoices
{
public:
    // One row of the settings section and the picker it opens.
    struct Row
    {
        QString title;
        QString symbol;
        // What the row shows on its right.
        QString value;
        QList<SourceOption> options;
        // The standard-store key the picker writes.
        QString key;
        // The option in effect while nothing is stored.
        QString automatic;
        QString note;
    };

    SourceChoices(const QList<HomeBase>& bases, const QHash<QString, BaseInfo>& about);

    static QString missionKey() { return QStringLiteral("missionSource"); }
    static QString emailKey() { return QStringLiteral("emailSource"); }
    static QString textsKey() { return QStringLiteral("textsSource"); }
    static QString calendarKey() { return QStringLiteral("calendarSource"); }
    // A stored choice, the empty text when none.
    static QString stored(const QString& key);

    static QString header() { return QStringLiteral("Choose sources"); }
    static QString footer();
    static QString emailNote();

    // The stored vault choice, else the automatic one.
    QString missionSourceValue() const;
    // "base:" and the first base that offers Mission Control (a base that never answered only when
    // it is "mac"), else "phone".
    QString automaticMissionSource() const;
    // The listed base the vault choice names, if any.
    std::optional<HomeBase> missionSourceBase() const;
    std::optional<HomeBase> emailBase() const;
    std::optional<HomeBase> textsBase() const;

    QList<SourceOption> missionOptions() const;
    QList<SourceOption> emailOptions() const;
    QList<SourceOption> textsOptions() const;
    static QList<SourceOption> calendarOptions();

    // Vault, Email, Texts, Calendar.
    QList<Row> rows() const;

    // A base's name, "Home base" when it has none.
    static QString shownName(const HomeBase& base);

private:
    // Whether a base may feed the feature: it offers Mission Control and does not switch the
    // feature off; a base that never answered only when it is "mac".
    bool offers(const HomeBase& base, BaseInfo::Feature feature) const;

    QList<HomeBase> m_bases;
    QHash<QString, BaseInfo> m_about;
};

// The picker pushed from a row: its options with a check mark on the one in effect; choosing one
// stores it at once and the screen stays open.
class SourcePickerModel : public QObject
{
    Q_OBJECT
public:
    SourcePickerModel(const SourceChoices::Row& row, QObject* parent = nullptr);

    QString title() const { return m_row.title; }
    const QList<SourceOption>& options() const { return m_row.options; }
    QString note() const { return m_row.note; }
    QString automatic() const { return m_row.automatic; }
    // The stored value; empty means automatic.
    QString selection() const;
    // The stored value, or the automatic one while nothing is stored.
    QString effectiveSelection() const;
    bool isChecked(const SourceOption& option) const { return option.id == effectiveSelection(); }

    void choose(const QString& id);

Q_SIGNALS:
    void selectionChanged();

private:
    SourceChoices::Row m_row;
};
