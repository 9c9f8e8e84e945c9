// The folder order of src/ as the build states it (src/CMakeLists.txt writes the order and each
// file's target into a manifest): a folder includes only folders below it, and a file of a
// window-free library includes neither QtWidgets nor a header of a library that draws.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct Layering
{
    struct File
    {
        QString target;
        bool windowFree = false;
    };

    // Folder → the folders it may include besides itself, in the build's order.
    QHash<QString, QStringList> below;
    QStringList folders;
    // Path under src/ → its target.
    QHash<QString, File> files;
    // The names QtWidgets' headers are included by (<QWidget>, <qwidget.h>, <QtWidgets>).
    QSet<QString> widgetHeaders;
    QString error;

    static Layering read(const QString& manifestPath)
    {
        Layering layering;
        QFile manifest(manifestPath);
        if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
            layering.error = QStringLiteral("cannot read the manifest ") + manifestPath;
            return layering;
        }
        while (!manifest.atEnd()) {
            const QStringList fields =
                QString::fromUtf8(manifest.readLine()).trimmed().split(u' ', Qt::SkipEmptyParts);
            if (fields.isEmpty())
                continue;
            if (fields[0] == u"folder" && fields.size() >= 2) {
                layering.folders.append(fields[1]);
                layering.below.insert(fields[1], fields.mid(2));
            } else if (fields[0] == u"file" && fields.size() == 4) {
                layering.files.insert(fields[1], {fields[2], fields[3] == u"window-free"});
            } else if (fields[0] == u"qtwidgets" && fields.size() == 2) {
                const QDir headers(fields[1]);
                for (const QString& name : headers.entryList(QDir::Files))
                    layering.widgetHeaders.insert(name);
            }
        }
        if (layering.widgetHeaders.isEmpty())
            layering.error = QStringLiteral("the manifest names no QtWidgets headers");
        return layering;
    }

    // What is wrong with the includes of one file (path under src/, its text): one line each,
    // naming the file, the line and the include.
    QStringList violations(const QString& path, const QString& text) const
    {
        static const QRegularExpression includeLine(
            QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
        QStringList out;
        const QString folder = path.section(u'/', 0, 0);
        const auto file = files.constFind(path);
        const bool windowFree = file != files.constEnd() && file->windowFree;
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = includeLine.match(lines[i]);
            if (!match.hasMatch())
                continue;
            const QString included = match.captured(2);
            const QString where =
                QStringLiteral("src/%1:%2: #include %3%4%5")
                    .arg(path)
                    .arg(i + 1)
                    .arg(match.captured(1), included,
                         match.captured(1) == u"<" ? QStringLiteral(">") : QStringLiteral("\""));
            const QString includedFolder = included.contains(u'/') ? included.section(u'/', 0, 0) : QString();

            if (below.contains(includedFolder) && includedFolder != folder) {
                if (!below.value(folder).contains(includedFolder)) {
                    const QStringList allowed = below.value(folder);
                    out.append(where + QStringLiteral(": %1 may include only %2")
                                           .arg(folder, allowed.isEmpty()
                                                            ? QStringLiteral("itself")
                                                            : allowed.join(QStringLiteral(", "))));
                    continue;
                }
            }
            if (!windowFree)
                continue;
            if (includedFolder == u"QtWidgets" || included == u"QtWidgets" ||
                (match.captured(1) == u"<" && widgetHeaders.contains(included))) {
                out.append(
                    where +
                    QStringLiteral(": %1 needs no window and may not include QtWidgets").arg(file->target));
                continue;
            }
            const auto ours = files.constFind(included);
            if (ours != files.constEnd() && !ours->windowFree)
                out.append(where + QStringLiteral(": %1 needs no window and may not include a header of %2")
                                       .arg(file->target, ours->target));
        }
        return out;
    }
};

const Layering& layering()
{
    static const Layering read = Layering::read(QStringLiteral(DUNMERE_LAYERING_MANIFEST));
    return read;
}

// Every C++ file under src/, as a path under src/.
QStringList sourceFiles()
{
    const QDir src(QStringLiteral(DUNMERE_SOURCE_DIR));
    QStringList out;
    QDirIterator it(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(src.relativeFilePath(it.next()));
    out.sort();
    return out;
}

QString readSource(const QString& path)
{
    QFile file(QStringLiteral(DUNMERE_SOURCE_DIR "/") + path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(LayeringTest, TheBuildStatesTheOrder)
{
    ASSERT_EQ(layering().error, QString());
    ASSERT_FALSE(layering().folders.isEmpty());
    EXPECT_EQ(layering().folders.first(), u"platform");
    EXPECT_TRUE(layering().below.value(QStringLiteral("platform")).isEmpty());
    EXPECT_EQ(layering().below.value(QStringLiteral("app")).size(), layering().folders.size() - 2)
        << "app stands on every folder but the widget host's";
    EXPECT_EQ(layering().below.value(QStringLiteral("widget")),
              (QStringList{QStringLiteral("platform"), QStringLiteral("core")}));
}

TEST(LayeringTest, EveryFileBelongsToATargetOfItsFolder)
{
    for (const QString& path : sourceFiles()) {
        const QString folder = path.section(u'/', 0, 0);
        if (!layering().below.contains(folder))
            ADD_FAILURE() << "src/" << path.toStdString() << ": src/" << folder.toStdString()
                          << " is not in the folder order of src/CMakeLists.txt";
        else if (!layering().files.contains(path))
            ADD_FAILURE() << "src/" << path.toStdString() << " belongs to no target: list it in src/"
                          << folder.toStdString() << "/CMakeLists.txt";
    }
}

TEST(LayeringTest, NoFolderIncludesOneAboveItAndWindowFreeLibrariesIncludeNoWidgets)
{
    ASSERT_EQ(layering().error, QString());
    for (const QString& path : sourceFiles()) {
        for (const QString& violation : layering().violations(path, readSource(path)))
            ADD_FAILURE() << violation.toStdString();
    }
}

// The rules themselves, on planted includes: each case is one file and whether it must fail.
TEST(LayeringTest, PlantedIncludesAreCaught)
{
    ASSERT_EQ(layering().error, QString());
    // A window-free file and a header of a widgets library, both taken from the real manifest.
    QString windowFreeCore, widgetsHeader;
    for (auto it = layering().files.constBegin(); it != layering().files.constEnd(); ++it) {
        if (it.key().startsWith(u"core/") && it->windowFree)
            windowFreeCore = it.key();
        if (it.key().endsWith(u".h") && !it->windowFree && it.key().startsWith(u"platform/"))
            widgetsHeader = it.key();
    }
    ASSERT_FALSE(windowFreeCore.isEmpty());
    ASSERT_FALSE(widgetsHeader.isEmpty());

    const struct
    {
        QString text;
        bool fails;
    } cases[] = {
        {QStringLiteral("#include \"app/MainWindow.h\""), true},
        {QStringLiteral("  #  include \"main/ContentView.h\" // upward"), true},
        {QStringLiteral("#include <QWidget>"), true},
        {QStringLiteral("#include <QtWidgets/QLabel>"), true},
        {QStringLiteral("#include <QtWidgets>"), true},
        {QStringLiteral("#include \"") + widgetsHeader + u'"', true},
        {QStringLiteral("#include \"platform/KeyValueStore.h\""), false},
        {QStringLiteral("#include \"core/Json.h\""), false},
        {QStringLiteral("#include <QObject>"), false},
        {QStringLiteral("#include \"HomeBaseTest.moc\""), false},
        {QStringLiteral("// #include \"app/MainWindow.h\" is only text here"), false},
    };
    for (const auto& c : cases) {
        const QStringList found = layering().violations(windowFreeCore, c.text);
        EXPECT_EQ(found.size(), c.fails ? 1 : 0) << c.text.toStdString() << "\n"
                                                 << found.join(u'\n').toStdString();
        if (c.fails && !found.isEmpty()) {
            EXPECT_TRUE(
                found.first().startsWith(QStringLiteral("src/") + windowFreeCore + QStringLiteral(":1: ")));
        }
    }
}
