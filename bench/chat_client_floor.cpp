// The floor of bench_startup: what a plain chat client built with Qt Widgets alone draws in its first
// frame, with none of the app's code. A main window of the app's size with a menu bar of three
// menus; a sidebar list of 200 chats, each two lines (a title and a path) in the app's fonts and
// sizes (its first-run look: DejaVu Sans Mono, 15 px bold and 11 px); a header in the title font;
// and a composer. It says when its first frame is painted the way the app does (FirstFrameMarker):
// a line on the descriptor named by DUNMERE_FIRST_FRAME_FD.
#include "FloorFirstPaint.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kChats = 200;

// The app sizes its type in pixels of a 96 dpi screen.
QFont font(qreal pixels, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans Mono")});
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSizeF(pixels * 72.0 / 96.0);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

// Two lines per row: the title in the title font, the path below it in the small font.
class ChatRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(),
                     int(QFontMetricsF(m_title).height() + 4 + QFontMetricsF(m_path).height() + 16));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, QStyleOptionViewItem(option), QModelIndex());
        const QRect box = option.rect.adjusted(12, 8, -12, -8);
        const qreal titleHeight = QFontMetricsF(m_title).height();
        painter->setFont(m_title);
        painter->drawText(QRectF(box.left(), box.top(), box.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->setFont(m_path);
        painter->drawText(QRectF(box.left(), box.top() + titleHeight + 4, box.width(), QFontMetricsF(m_path).height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(m_path).elidedText(index.data(Qt::UserRole).toString(), Qt::ElideLeft,
                                                           box.width()));
    }

private:
    QFont m_title = font(15, true);
    QFont m_path = font(11, false);
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FloorFirstPaint marker(app);

    QMainWindow window;
    window.resize(1120, 760);
    for (const char* title : {"&File", "&Go", "&Home Base"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        menu->addAction(QStringLiteral("New Chat"));
        menu->addAction(QStringLiteral("Refresh"));
    }

    auto* central = new QWidget(&window);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sidebar = new QListWidget(central);
    sidebar->setItemDelegate(new ChatRowDelegate(sidebar));
    sidebar->setFixedWidth(320);
    for (int c = 0; c < kChats; ++c) {
        auto* item = new QListWidgetItem(QStringLiteral("Fix the flaky login test, part %1").arg(c), sidebar);
        item->setData(Qt::UserRole, QStringLiteral("/home/ada/src/billing-service \u2387 fix/login-%1").arg(c));
    }
    layout->addWidget(sidebar);

    auto* chat = new QWidget(central);
    auto* chatLayout = new QVBoxLayout(chat);
    auto* header = new QLabel(QStringLiteral("Fix the flaky login test, part 0"), chat);
    header->setFont(font(15, true));
    chatLayout->addWidget(header);
    chatLayout->addStretch(1);
    auto* composer = new QTextEdit(chat);
    composer->setPlaceholderText(QStringLiteral("Message"));
    composer->setFixedHeight(96);
    chatLayout->addWidget(composer);
    layout->addWidget(chat, 1);

    window.setCentralWidget(central);
    window.show();
    return QApplication::exec();
}
