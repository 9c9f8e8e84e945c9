/*
 * Checks how the model picker is filled for one base and what it reports when a row is chosen.
 * Static functions work out the title, the rows and whether a terminal row shows from the bases,
 * their descriptions by id and the known chats; forBase joins such results into one picker. That
 * object keeps at most one open description and announces choices through signals. choiceFor turns
 * a row into the agent kind and the optional model to ask for.
 */
#include "main/ModelPicker.h"

#include "support/ManualScheduler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The label is the id in capitals, so a text built from the label can be told from one built from
// the id.
ModelOption option(const QString& id, std::optional<QString> kind = std::nullopt,
                   std::optional<QString> blurb = std::nullopt)
{
    ModelOption o;
    o.id = id;
    o.label = id.toUpper();
    o.kind = kind;
    o.blurb = blurb;
    return o;
}

// Grok is a plain yes or no, while terminal may be left unsaid. An empty list of models means the
// base names none, which sends the picker on to the chats.
BaseInfo pickerInfo(bool grok, std::optional<bool> terminal, QList<ModelOption> models = {})
{
    BaseInfo i;
    i.name = QStringLiteral("Base");
    i.features.grok = grok;
    i.features.terminal = terminal;
    i.models = models;
    return i;
}

HomeBase pickerBase(const QString& id, const QString& name, const QString& host = QStringLiteral("h.local"))
{
    HomeBase b;
    b.id = id;
    b.name = name;
    b.host = host;
    return b;
}

// Reduces rows to their ids, so the comparisons check which rows come and in what order, not their
// labels.
QStringList ids(const QList<ModelOption>& models)
{
    QStringList out;
    for (const ModelOption& m : models)
        out.append(m.id);
    return out;
}

} // namespace

TEST(ModelPickerTest, TitleNamesTheBaseOnlyWhenThereIsAChoiceOfBases)
{
    const HomeBase a = pickerBase("a", "Studio");
    const HomeBase unnamed = pickerBase("b", "", "box.lan");
    // One base gives the plain title even though it has a name. With two, the chosen base is
    // named, by its host when the name is empty; with none chosen the title is plain again.
    EXPECT_EQ(ModelPickerModel::titleFor({a}, a), "Model");
    EXPECT_EQ(ModelPickerModel::titleFor({a, unnamed}, a), "On Studio");
    EXPECT_EQ(ModelPickerModel::titleFor({a, unnamed}, unnamed), "On box.lan");
    EXPECT_EQ(ModelPickerModel::titleFor({a, unnamed}, std::nullopt), "Model");
}

TEST(ModelPickerTest, RowsComeFromAboutThenChatsThenDefaults)
{
    QHash<QString, BaseInfo> about;
    about.insert("a", pickerInfo(false, std::nullopt, {option("opus"), option("sonnet")}));
    about.insert("b", pickerInfo(true, std::nullopt));
    about.insert("c", pickerInfo(false, std::nullopt));
    Session chatOfB;
    chatOfB.baseId = "b";
    chatOfB.models = {option("from-chat")};
    Session laterChatOfB = chatOfB;
    // This chat differs from the first in its models alone, so the result shows that the earlier
    // one in the list wins.
    laterChatOfB.models = {option("second")};

    // The base's own list wins, in its order, whatever its grok flag.
    EXPECT_EQ(ids(*ModelPickerModel::offeredModels("a", about, {chatOfB})), QStringList({"opus", "sonnet"}));
    // No models in /about: the first chat of the base that lists some.
    EXPECT_EQ(ids(*ModelPickerModel::offeredModels("b", about, {chatOfB, laterChatOfB})),
              QStringList({"from-chat"}));
    // A chat of b says nothing about c. The empty optional, not an empty list, is the sign to use
    // fallbackModels.
    EXPECT_FALSE(ModelPickerModel::offeredModels("c", about, {chatOfB}));
    // Never answered: both defaults; said no Grok: Claude alone.
    EXPECT_EQ(ids(ModelPickerModel::fallbackModels("never", about)), QStringList({"claude", "grok"}));
    EXPECT_EQ(ids(ModelPickerModel::fallbackModels("c", about)), QStringList({"claude"}));
    EXPECT_EQ(ids(ModelPickerModel::fallbackModels("b", about)), QStringList({"claude", "grok"}));

    // The caller owns the picker that forBase returns. Base c runs through the whole chain: no
    // models of its own, no chats, no Grok, so Claude alone remains.
    std::unique_ptr<ModelPickerModel> picker(
        ModelPickerModel::forBase(pickerBase("c", "C"), {pickerBase("c", "C")}, about, {}));
    EXPECT_EQ(ids(picker->models()), QStringList({"claude"}));
    EXPECT_EQ(picker->title(), "Model");
}

TEST(ModelPickerTest, TerminalShowsOnlyWhenTheBaseSaysSo)
{
    // A flag left unsaid, or a base that has not described itself, hides the terminal. This is the
    // reverse of the default rows, where an unknown base still gets Grok.
    QHash<QString, BaseInfo> about;
    about.insert("yes", pickerInfo(true, true));
    about.insert("no", pickerInfo(true, false));
    about.insert("absent", pickerInfo(true, std::nullopt));
    EXPECT_TRUE(ModelPickerModel::showsTerminal("yes", about));
    EXPECT_FALSE(ModelPickerModel::showsTerminal("no", about));
    EXPECT_FALSE(ModelPickerModel::showsTerminal("absent", about));
    EXPECT_FALSE(ModelPickerModel::showsTerminal("unknown", about));
}

TEST(ModelPickerTest, ChoiceForEachKindOfRow)
{
    // The tests rely on the order of the defaults: Claude first, Grok second.
    const QList<ModelOption> defaults = ModelPickerModel::defaultModels();
    struct Case
    {
        ModelOption row;
        SessionKind kind;
        std::optional<QString> model;
    } cases[] = {
        {defaults[0], SessionKind::claude, std::nullopt},
        {defaults[1], SessionKind::grok, std::nullopt},
        {option("grok-4", "grok"), SessionKind::grok, QString("grok-4")},
        {option("opus"), SessionKind::claude, QString("opus")},
        {option("x", "Grok"), SessionKind::claude, QString("x")},
        {option("claude", "claude"), SessionKind::claude, std::nullopt},
        {option("grok", "claude"), SessionKind::claude, std::nullopt},
    };
    for (const Case& c : cases) {
        // The kind must be exactly "grok" to count, so "Grok" on row x gives claude. An id that is
        // just "claude" or "grok" stands for the agent's default, so no model is passed on; with
        // the id "grok" and the kind "claude", the kind decides.
        const ModelChoice choice = ModelPickerModel::choiceFor(c.row);
        EXPECT_EQ(choice.kind, c.kind) << c.row.id.toStdString();
        EXPECT_EQ(choice.model, c.model) << c.row.id.toStdString();
    }
}

TEST(ModelPickerTest, DescriptionsFallBackToTheUsualLine)
{
    const QList<ModelOption> defaults = ModelPickerModel::defaultModels();
    EXPECT_EQ(ModelPickerModel::description(defaults[1]),
              "xAI's model: coding and chat with web search. A second opinion beside Claude.");
    EXPECT_EQ(ModelPickerModel::description(defaults[0]), "Claude on its default model.");
    const ModelOption bare = option("opus");
    // Without a blurb the text comes from modelBlurb. Comparing with that call keeps its wording
    // out of this test.
    EXPECT_EQ(ModelPickerModel::description(bare), modelBlurb(bare.id, bare.label));
    EXPECT_EQ(ModelPickerModel::infoAccessibleName(bare), "About OPUS");
}

TEST(ModelPickerTest, OneDescriptionOpenAtATime)
{
    ModelPickerModel picker("Model", {option("a"), option("b")}, false);
    picker.showInfo(option("a"));
    // A fresh option is built for this call, so a row is recognised by its content and not by its
    // address.
    EXPECT_TRUE(picker.infoFor(option("a")));
    picker.showInfo(option("b"));
    EXPECT_FALSE(picker.infoFor(option("a")));
    EXPECT_EQ(picker.info()->id, "b");
    // Writing an option through a row is ignored; the closing of another row's popover too.
    picker.setInfoFor(option("a"), option("a"));
    // When b opens, the popover of a closes and may report that late. If this call were obeyed, it
    // would wipe the description of b that has just opened.
    picker.setInfoFor(option("a"), std::nullopt);
    EXPECT_EQ(picker.info()->id, "b");
    picker.setInfoFor(option("b"), std::nullopt);
    EXPECT_FALSE(picker.info());
}

TEST(ModelPickerTest, ChoosingClosesFirstAndHandsBackLater)
{
    // Must exist before handOffLater is called, since the test moves time forward through it.
    ScopedManualScheduler clock;
    ModelPickerModel picker("Model", {option("opus")}, true);
    QStringList order;
    QObject::connect(&picker, &ModelPickerModel::dismissRequested, &picker, [&] { order << "dismiss"; });
    QObject::connect(&picker, &ModelPickerModel::picked, &picker,
                     [&](const ModelOption& o) { order << "pick " + o.id; });
    QObject::connect(&picker, &ModelPickerModel::terminalChosen, &picker, [&] { order << "terminal"; });
    // The request to close comes before the choice itself, so a receiver of picked or
    // terminalChosen acts once closing has been asked for. Cancelling sends the request alone.
    picker.choose(option("opus"));
    picker.chooseTerminal();
    picker.cancel();
    EXPECT_EQ(order, QStringList({"dismiss", "pick opus", "dismiss", "terminal", "dismiss"}));

    QObject context;
    bool taken = false;
    ModelPickerModel::handOffLater(&context, [&] { taken = true; });
    // The wait is 350 ms: nothing has run at 349, and the callback has run once the clock gets to
    // 350.
    clock->advance(std::chrono::milliseconds(349));
    EXPECT_FALSE(taken);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(taken);
}
