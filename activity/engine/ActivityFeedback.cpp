// Feedback messages: the records read from a definition, the search for the
// record that fits the circumstance words, and the step that chooses,
// expands and shows its text.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>

namespace CantavoCore {

namespace {
// The activity that keeps its milestone to itself: no chime from the feedback step.
constexpr uint32_t kSilentMilestoneActivityId = 0x173D0689;
} // namespace

namespace {
Activity::MessageConditions ConditionsOf(const CircumstanceMessage& record)
{
    return {record.requiredStateMask, record.excludedStateMask, record.requiredAnswerMask, record.excludedAnswerMask};
}
} // namespace

// The search list is kept up to date record by record, so that reading a
// definition of many records stays linear.
void Activity::ReadDefinitionMessage(const uint8_t* body, int32_t size)
{
    if (size <= 0)
        return;
    std::unique_ptr<CircumstanceMessage> record = CircumstanceMessage::ReadBody(body, static_cast<size_t>(size));
    if (!record)
        return;
    Feedback& f = feedback;
    const MessageConditions key = ConditionsOf(*record);
    const bool hidden = !f.definitionConditions.insert(key).second || f.subactivityConditions.count(key);
    if (!hidden)
        f.activeMessages.insert(f.activeMessages.end() - static_cast<std::ptrdiff_t>(f.subactivityMessages.size()), record.get());
    f.definitionMessages.push_back(std::move(record));
}

void Activity::ReadSubactivityMessage(const uint8_t* body, int32_t size)
{
    if (size <= 0)
        return;
    std::unique_ptr<CircumstanceMessage> record = CircumstanceMessage::ReadBody(body, static_cast<size_t>(size));
    if (!record)
        return;
    Feedback& f = feedback;
    const MessageConditions key = ConditionsOf(*record);
    // The first subactivity record of a definition record's conditions takes its place.
    if (f.subactivityConditions.insert(key).second && f.definitionConditions.count(key)) {
        const auto definitionEnd = f.activeMessages.end() - static_cast<std::ptrdiff_t>(f.subactivityMessages.size());
        const auto replaced = std::find_if(f.activeMessages.begin(), definitionEnd,
                                           [&key](const CircumstanceMessage* shown) { return ConditionsOf(*shown) == key; });
        if (replaced != definitionEnd)
            f.activeMessages.erase(replaced);
    }
    f.activeMessages.push_back(record.get());
    f.subactivityMessages.push_back(std::move(record));
}

void Activity::MergeMessageLists()
{
    Feedback& f = feedback;
    f.activeMessages.clear();
    f.definitionConditions.clear();
    f.subactivityConditions.clear();
    for (const std::unique_ptr<CircumstanceMessage>& record : f.subactivityMessages)
        f.subactivityConditions.insert(ConditionsOf(*record));
    for (const std::unique_ptr<CircumstanceMessage>& record : f.definitionMessages) {
        const MessageConditions key = ConditionsOf(*record);
        if (f.definitionConditions.insert(key).second && !f.subactivityConditions.count(key))
            f.activeMessages.push_back(record.get());
    }
    for (const std::unique_ptr<CircumstanceMessage>& record : f.subactivityMessages)
        f.activeMessages.push_back(record.get());
}

CircumstanceMessage* Activity::FindMessage(uint32_t c3, uint32_t c4) const
{
    for (CircumstanceMessage* record : feedback.activeMessages)
        if (record && record->Matches(c3, c4))
            return record;
    return nullptr;
}

void Activity::ShowCircumstanceMessage()
{
    ExerciseState& ex = exercise;
    // 1. The practice bit follows practice mode whatever else happens.
    uint32_t c3 = ex.practiceMode ? ex.c3Word | kC3InPracticeMode : ex.c3Word & ~kC3InPracticeMode;
    ex.c3Word = c3;
    const uint32_t c4 = ex.c4Word;
    // 2. The same words keep the message on screen.
    if (c3 != ex.messageC3 || c4 != ex.messageC4) {
        // 3. A newly passed level always waits for a click.
        if ((c3 & kC3LevelPassed) && !(ex.messageC3 & kC3LevelPassed)) {
            c3 |= kC3WaitingForClick;
            ex.c3Word = c3;
            feedback.levelFinished = 1;
        }
        // 4.
        ex.messageC3 = c3;
        ex.messageC4 = c4;
        // 5.
        if (const CircumstanceMessage* record = FindMessage(c3, c4)) {
            // 6. Only the four shown slots are drawn from.
            const int shown = std::min<int>(record->textCount, CircumstanceMessage::kShownTexts);
            const int index = shown >= 2 ? RandomUpTo(shown - 1) : 0;
            // 7.
            const std::wstring text = record->GetText(index);
            if (!text.empty()) {
                // 8.
                feedback.messageText = ExpandFeedbackText(text);
                if (feedback.messageText.empty())
                    feedback.messageText = L" ";
                ShowMessage(feedback.messageText);
            }
        } else {
            ::ClearCurrentMessage();
        }
    }
    // 9.
    if (feedback.levelFinished && identity.activityId != kSilentMilestoneActivityId)
        ShowMilestoneBanner();
}

void Activity::ShowMilestoneBanner()
{
    PlayMilestoneChime();
    feedback.levelFinished = 0;
}

} // namespace CantavoCore
