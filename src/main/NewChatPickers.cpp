#include "main/NewChatPickers.h"

#include "main/ContentModel.h"
#include "main/ModelPicker.h"
#include "platform/Scheduler.h"

using namespace std::chrono_literals;

namespace {

// The pause between one presentation of the New chat flow closing and the next one opening.
constexpr auto kPresentationPause = 350ms;

} // namespace

NewChatPickers::NewChatPickers(ContentModel& model, QObject* parent) : QObject(parent), m_model(model) {}

void NewChatPickers::startNewChat()
{
    const QList<HomeBase>& bases = m_model.bases();
    if (bases.size() == 1) {
        m_pendingBase = bases.first();
        setChoosingKind(true);
    } else if (bases.size() >= 2) {
        setChoosingBase(true);
    } else {
        m_model.setAddError(noBaseSentence());
    }
}

void NewChatPickers::chooseBase(const HomeBase& base)
{
    setChoosingBase(false);
    m_pendingBase = base;
    Scheduler::shared().after(kPresentationPause, this, [this] { setChoosingKind(true); });
}

void NewChatPickers::setChoosingBase(bool choosing)
{
    if (choosing == m_choosingBase)
        return;
    m_choosingBase = choosing;
    Q_EMIT choosingBaseChanged(choosing);
}

void NewChatPickers::closeBaseDialog()
{
    setChoosingBase(false);
}

void NewChatPickers::setChoosingKind(bool choosing)
{
    if (choosing == m_choosingKind)
        return;
    m_choosingKind = choosing;
    Q_EMIT choosingKindChanged(choosing);
}

void NewChatPickers::closeModelPicker()
{
    setChoosingKind(false);
}

void NewChatPickers::modelChosen(const ModelOption& option)
{
    if (!m_pendingBase)
        return;
    const ModelChoice choice = ModelPickerModel::choiceFor(option);
    const HomeBase base = *m_pendingBase;
    ModelPickerModel::handOffLater(this, [this, base, choice] {
        setPendingAdd(PendingAdd{base, choice.kind, choice.model});
    });
}

void NewChatPickers::terminalChosen()
{
    if (!m_pendingBase)
        return;
    const HomeBase base = *m_pendingBase;
    ModelPickerModel::handOffLater(this, [this, base] { setPendingTerminal(base); });
}

void NewChatPickers::setPendingAdd(const std::optional<PendingAdd>& add)
{
    if (add == m_pendingAdd)
        return;
    m_pendingAdd = add;
    Q_EMIT pendingAddChanged();
}

void NewChatPickers::setPendingTerminal(const std::optional<HomeBase>& base)
{
    if (base == m_pendingTerminal)
        return;
    m_pendingTerminal = base;
    Q_EMIT pendingTerminalChanged();
}
