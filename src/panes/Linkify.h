#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class QTextDocument;

// One address found in plain text: where it starts, how many characters it covers, and the
// address it stands for (a bare "www." or domain address gets http, a bare mail address mailto).
struct DetectedLink
{
    qsizetype start = 0;
    qsizetype length = 0;
    QUrl url;

    bool operator==(const DetectedLink&) const = default;
};

// Every address in text, in order, never overlapping: addresses with a scheme ("https://…",
// "mailto:…"), "www." addresses, bare domains under common top-level domains, and mail addresses.
// Trailing punctuation that ends a sentence, and a closing bracket without its opening one, stay
// outside the match.
QList<DetectedLink> detectLinks(const QString& text);

// A copy of the document in which every bare http or https address is a link (an anchor with the
// address as its target). Only formats change, never the characters; an address that already
// carries a link anywhere in its range (a labelled link written by the agent) is left as it was.
std::unique_ptr<QTextDocument> linkified(const QTextDocument& document);
