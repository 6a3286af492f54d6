#pragma once
// The controllers of the key signature, custom key, clef, time signature
// and bar line panels.

#include "panels/items/ItemPanelController.h"

#include "core/music/ClefDefinition.h"
#include "core/music/CustomKeys.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"

#include <array>
#include <string>

namespace ItemPanels {

// ---- key signature ------------------------------------------------------------------------------

class KeySignatureController : public ItemPanelController {
public:
    explicit KeySignatureController(CantavoCore::StaffItem* keyItem);

    bool IsInvisible() const;
    bool ToggleInvisible();
    // A standard key takes the custom fields of its signature and tonic (its
    // signature stays), so the custom key editor opens on what is shown. The
    // key is read afresh: an edited custom key is kept as it is.
    bool PrepareCustomKey();
};

// ---- custom key editor --------------------------------------------------------------------------

class CustomKeyController : public ItemPanelController {
public:
    explicit CustomKeyController(CantavoCore::StaffItem* keyItem);

    const KeyDefinition& workingKey() const { return m_key; }
    CustomKeys::Choice ChoiceOf(int letter) const;
    // The letter whose tonic radio is on; -1 for none.
    int TonicLetter() const { return m_tonic_letter; }

    // Working copy only; a choice already made stays made.
    void Choose(int letter, CustomKeys::Choice choice);
    void ChooseTonic(int letter);
    // Writes the key (standard where it is one) to the item.
    bool Apply();

private:
    KeyDefinition m_key;
    int m_tonic_letter = -1;
};

// ---- clef ---------------------------------------------------------------------------------------

class ClefController : public ItemPanelController {
public:
    struct Row {
        const wchar_t* title;
        uint8_t number;
        int8_t offset;
    };
    // The eleven clefs, by number.
    static const std::array<Row, 11>& Rows();

    explicit ClefController(CantavoCore::StaffItem* clefItem);

    int ClefNumber() const;
    bool IsSmall() const;
    bool ToggleSmall();
    bool ChooseClef(int number);
};

// ---- time signature -----------------------------------------------------------------------------

class MeterController : public ItemPanelController {
public:
    static constexpr int kMaxNumerator = 32;
    static constexpr int kDenominatorPositions = 7;

    explicit MeterController(CantavoCore::StaffItem* meterItem);

    const MeterDefinition& workingMeter() const { return m_meter; }
    bool IsCompound() const { return m_compound; }
    // 1 to 7 for the denominators 1 to 64.
    int DenominatorPosition() const;

    void StepNumerator(int numerator);
    void StepDenominator(int position);
    void ChooseSimple();
    void ChooseCompound();
    bool Apply();

    bool IsInvisible() const;
    bool ToggleInvisible();

private:
    void CountBeats();
    MeterDefinition m_meter;
    bool m_compound = false;
};

// ---- bar line -----------------------------------------------------------------------------------

class BarController : public ItemPanelController {
public:
    static constexpr int kMinMeasureSize = 100;
    static constexpr int kMaxMeasureSize = 3000;
    enum class Segment { Begin, End, Neither };

    explicit BarController(CantavoCore::StaffItem* bar);

    int MeasureSize() const;
    int MeasureNumber() const;
    bool HasCustomNumber() const;
    int RepeatCount() const;
    uint32_t Flags() const;
    Segment SegmentState() const;

    bool SetMeasureSize(int perMille);
    // Each answers the number the field shows afterwards.
    int NumberFromStart();
    int NumberFromHere();
    // The typed number, kept within 1 to kMaxMeasureNumber.
    int TypeNumber(const std::wstring& text);
    static constexpr int kMaxMeasureNumber = 32767;
    // False when the count is the one already there (nothing changes).
    bool StepRepeatCount(int count);
    bool ToggleLineBreak();
    bool TogglePageBreak();
    bool ToggleInvisible();
    bool ToggleNoNumber();
    bool ToggleDaCapo();
    bool ToggleDalSegno();
    bool ToggleFine();
    bool ToggleConnect();
    bool ChooseSegment(Segment segment);

private:
    bool Renumber(int32_t numberingStart);
    bool ToggleFlag(uint32_t bit, unsigned steps);
};

} // namespace ItemPanels
