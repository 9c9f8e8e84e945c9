#pragma once

#include "mission/Mission.h"
#include "phone/VaultChoice.h"
#include "platform/DeviceCalendar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What the phone agent gives the model besides the conversation: the system prompt, the eight tool
// definitions over the vault and the calendar, the runner of one tool call, and the wording of the
// permission ask before a tool changes the vault. Every failure of a tool is a sentence for the
// model, never an exception.
//
// run() and systemPrompt() block on the disk (the vault, its layout file, the calendar folder) and
// wait within the vault's budget for notes the cloud drive evicted: any thread but the GUI thread.
// They take the vault's choice and the calendar's settings as the main thread read them
// (VaultChoice::kept(), DeviceCalendar::shared().kept()), so that a worker never reaches the
// settings store. The rest are pure and may run anywhere.
class PhoneAgentTools
{
public:
    struct Result
    {
        QString text;
        bool isError = false;

        bool operator==(const Result&) const = default;
    };

    // The short label and the detail of a permission ask.
    struct Ask
    {
        QString label;
        QString detail;

        bool operator==(const Ask&) const = default;
    };

    // The tool definitions in the API's form, in their fixed order.
    static const QJsonArray& tools();
    // One definition: every property a string with its description.
    static QJsonObject toolSchema(const QString& name, const QString& description,
                                  const QList<std::pair<QString, QString>>& properties,
                                  const QStringList& required);

    // The tools that change the vault; a successful one tells Mission Control.
    static const QSet<QString>& writeTools();

    // Runs one call. Blocking; never the GUI thread.
    static Result run(const QString& name, const QJsonObject& input, const VaultChoice::Kept& vault,
                      const DeviceCalendar::Kept& calendar);
    // What the user is asked before a write tool runs; nothing for the tools that only read.
    static std::optional<Ask> permitRequest(const QString& name, const QJsonObject& input);
    // The tools that change one checkbox line (mark_done, archive_todo).
    static bool editsLine(const QString& name);
    // For those, the input with its line replaced by the note's own line that the edit takes (as
    // matchLine finds it), so the ask shows the line that will change and the edit changes the
    // line shown; the input as it is when no single line fits. Blocking: reads the note; never
    // the GUI thread.
    static QJsonObject pinLine(const QString& name, const QJsonObject& input, const VaultChoice::Kept& vault);
    // The system prompt of one request, dated today, naming the vault's folders. Blocking (the
    // layout file may first have to come down from the cloud drive); never the GUI thread.
    static QString systemPrompt(const VaultChoice::Kept& vault);

    // The line of text that the model meant by line: the same line, the same line trimmed, or the
    // one open checkbox that holds its text. Nothing when none or several fit.
    static std::optional<QString> matchLine(const QString& line, const QString& text);
    // One day of the calendar tool's answer.
    static QString dayText(const Mission::Day& day);
    // The file name (without ".md") a captured note gets from its title.
    static QString captureName(const QString& title);
};
