#pragma once

#include "core/ThemeMode.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

class QPainter;

// One entry of a home base's folder tree: a chat, a shell or an agent session found on that
// machine. Its title (at most two lines, a pin before it when pinned), then its kind, "IN USE"
// when another client holds it (the whole row then at half opacity) and how long ago it was active.
class TreeRow : public QWidget
{
    Q_OBJECT
public:
    struct Entry
    {
        QString title;
        // Shown as given: "CLAUDE", "GROK" or "SHELL".
        QString kind;
        QDateTime date;
        bool pinned = false;
        bool inUse = false;

        bool operator==(const Entry&) const = default;
    };

    explicit TreeRow(const Entry& entry, QWidget* parent = nullptr);

    const Entry& entry() const { return m_entry; }
    void setEntry(const Entry& entry);

    static int rowHeight(const Entry& entry, int width, ThemeMode mode);
    static void paint(QPainter& painter, const QRect& rect, const Entry& entry, ThemeMode mode,
                      const QDateTime& now);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Entry m_entry;
};
