#pragma once
// A small box of text attached to one score item. Activities use labels as
// answer slots: the expected answer hides behind a "  ?" placeholder and is
// revealed in blue under the student's text. The item owns its label.

#include "core/items/ItemServices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CantavoCore {

class ChunkedBuffer;
class StaffItem;

// Attributes of a label's text: its font and, when the user chose one, its
// foreground colour (red, green, blue, alpha from 0 to 1).
struct TextAttributes {
    FontRef font;
    bool hasForeground = false;
    float foreground[4] = {0, 0, 0, 1};
};

struct LabelOffset {
    double x = 6;
    double y = 12;
};

class StaffItemLabel {
public:
    enum : uint32_t {
        kLabelBox = 0x1,
        kLabelHidden = 0x4,
        kLabelCentredBelow = 0x8,
        kLabelEllipse = 0x400,
        kLabelPlaceholder = 0x1000,
        kLabelRevealed = 0x2000,
        kLabelFixedSize = 0x4000,
    };
    static constexpr uint32_t kFixedRecordLength = 162;
    static constexpr uint16_t kRecordVersion = 258;
    static constexpr int kLabelToolSet = 2012;

    explicit StaffItemLabel(StaffItem* owner);
    virtual ~StaffItemLabel();
    StaffItemLabel(const StaffItemLabel&) = delete;
    StaffItemLabel& operator=(const StaffItemLabel&) = delete;

    std::wstring text;
    std::wstring text2;
    std::wstring text3;
    std::wstring text4;
    std::wstring answerText;
    LabelOffset offset;
    uint32_t flags = 0;
    uint32_t kind = 0;
    uint32_t chosenAnswer = 0;
    StaffItem* owner = nullptr;
    Platform::CGRect box;
    int32_t fontSize = 16;
    FontRef font;
    std::unique_ptr<TextAttributes> attributes;
    std::unique_ptr<TextAttributes> answerAttributes;

    StaffItemLabel* Clone(StaffItem* newOwner) const;
    void SetText(const std::wstring& newText);
    void SetFont(const FontRef& newFont);
    void SetTextAttributes(std::unique_ptr<TextAttributes> newAttributes);
    void SetSize(double w, double h);
    void SetAnswerText(const std::wstring& newText);
    void Measure();
    void SetVisible(bool visible);
    std::wstring GetText() const { return text; }
    std::wstring GetText2() const { return text2; }
    std::wstring GetText3() const { return text3; }
    std::wstring GetText4() const { return text4; }
    std::wstring GetDisplayText() const;
    bool HasExtraTexts() const;
    void SetKindFromList(const std::vector<std::wstring>& names);
    void MoveBy(double dx, double dy);
    bool HitTest(const Platform::CGPoint& point);
    void Draw(Platform::DrawingContext* context);
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) const;
    // Reads a 'Labl' record; false (label unchanged) for a record shorter
    // than its fixed part.
    bool ReadRecord(const uint8_t* record, uint32_t length);
    // The record's bytes, as WriteRecord appends them.
    std::vector<uint8_t> RecordBytes() const;

    // Platform strings of the label panel (UTF-8).
    std::string GetTextAsNSString() const;
    std::string GetText2AsNSString() const;
    std::string GetText3AsNSString() const;
    std::string GetText4AsNSString() const;
    void SetTextFromNSString(const std::string& value);
    void SetText2FromNSString(const std::string& value);
    void SetText3FromNSString(const std::string& value);
    void SetText4FromNSString(const std::string& value);

private:
    Platform::CGSize MeasuredSize(const std::wstring& s) const;
};

} // namespace CantavoCore
