#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// A note's front matter: each key with its values (always texts, possibly none), and the body
// that follows the closing marker.
struct VaultFrontMatter
{
    QMap<QString, QStringList> fields;
    QString body;
};

// The text functions the vault's readers apply to the Markdown of Obsidian-style notes. Pure
// functions of their arguments; any thread. Lengths count user-perceived characters.
class VaultMarkdown
{
public:
    // Markdown to one run of plain text: tags, links, images, emphasis and code marks go.
    static QString plainText(const QString& markdown);
    // The text of a checkbox as the user reads it: comments, due dates and a trailing
    // "(source: …)" or "(archive: …)" note removed, then plain text.
    static QString taskText(const QString& text);
    // Blanks trimmed, then one pair of matching quotes dropped.
    static QString unquote(const QString& text);
    // The YAML-like block between a first line "---" and the next line starting "---".
    static VaultFrontMatter frontMatter(const QString& text);
    // The note's tags, lower-cased and without "#": the "tags" (else "tag") values, then the
    // #tags of the body. Duplicates stay.
    static QStringList tags(const QMap<QString, QStringList>& fields, const QString& body);
    // The note's head marks it private: a tags line naming private, or "#private" near the top.
    static bool isPrivate(const QString& text);
    // The excerpt of a search hit: the summary field, " · ", the body without headings and
    // markup, cut at a space to at most limit characters plus "…".
    static QString summary(const QString& text, int limit);
};
