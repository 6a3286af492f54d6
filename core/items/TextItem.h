#pragma once
// Text on the score: free text anchored to a beat (or aligned on the page),
// or a line of lyrics under the notes of a staff. Text items stand in a
// staff's second chain, of text items only, never in the chain of notes.
// While an editor view floats over an item, the editor holds the live text.

#include "core/items/StaffItem.h"
#include "framework/bridge/BridgeTypes.h"

#include <string>
#include <vector>

namespace CantavoCore {

class TextItem : public StaffItem {
public:
    static constexpr uint32_t kTextForceFree = 0x2;
    static constexpr uint32_t kTextCentred = 0x4;
    static constexpr uint32_t kTextLeftAligned = 0x8;
    static constexpr uint32_t kTextRightAligned = 0x10;
    static constexpr uint32_t kTextNeedsLayout = 0x400;
    static constexpr uint16_t kRecordVersion = 263;
    static constexpr uint32_t kFixedRecordLength = 188; // without the text's units
    static constexpr int kFontNameUnits = 60;

    explicit TextItem(Staff* owner);
    ~TextItem() override;

    BridgeView editor = nullptr;      // the editor view while the item is edited
    int32_t line = 0;                 // lyric line from 1; 0 for free text
    std::wstring text;
    std::string displayString;        // the same text as a platform (UTF-8) string
    FontRef font;
    int32_t yOffsetFromBaseline = 0;
    int32_t xOffsetFromBeat = 0;
    int32_t fontSize = 16;
    std::wstring fontName = L"Avenir-Book";
    int32_t anchorTime = -1;
    StaffItem* anchorNote = nullptr;  // not owned
    uint8_t voice = 0;
    uint32_t continuesId = 0;
    uint32_t continuedById = 0;
    uint8_t commitPending = 1;
    int32_t frameViewType = 0;
    double dragOffsetX = 0;
    double dragOffsetY = 0;
    uint8_t writtenMark = 0;

    // ---- text setters: text and display string always hold the same characters
    void SetText(const std::wstring& newText);
    // Each byte becomes one character.
    void SetTextFromStdString(const std::string& bytes);
    // A zero-ended sixteen-bit string (pairs of surrogates become one character).
    void SetTextFromUTF16(const uint16_t* units);
    void SetTextFromNSString(const std::string& platformString);
    void SetTextFromCString(const char* cString);
    // Length of the text in sixteen-bit units (its characters, for every text
    // within the basic plane), as CopyTextUTF16 gives them.
    int32_t GetTextLength() const;
    // A new array (delete[]) of the text's sixteen-bit units; null for an empty text.
    uint16_t* CopyTextUTF16() const;

    // Stores the size or name; the item is marked for layout, which the next
    // layout pass of the staff performs.
    void SetFontSize(uint32_t size);
    void SetFontName(const std::wstring& name);
    void SetPosition(uint32_t xOffset, int16_t beat);
    void SetLocation(double x, double y);
    bool IsEditedBy(BridgeView view) const;
    // Links the item after the last item of the chain from `head` (next links only).
    static void AppendToList(TextItem* head, TextItem* item);
    TextItem* Clone();

    // ---- editing in place (TextItemEditing.cpp) -----------------------------
    // In the display string: double spaces become one, "- " becomes "-",
    // each repeated until none is left.
    void NormalizeSpacing();
    // Joins the continuation items of this lyric line back into it.
    void MergeContinuations();
    // Attaches (or with null detaches) the editor view; an editor attached
    // before is let go.
    void SetEditField(BridgeView view);
    // Puts an editor view over the item.
    void OpenEditor();
    // Takes the editor's values and closes it.
    void CommitEditor();
    bool MouseDown(double x, double y) override;
    void MouseDraggedTo(Point2D point) override;
    void MouseDragged(double dx, double dy) override;
    void ShowInfoPanel() override;

    int32_t GetDrawWidth() override;
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) override;
    // Reads a 'TexB' record; false (item unchanged) for a record shorter than
    // its fixed part. The staff reader calls it directly.
    using StaffItem::ReadRecord;
    bool ReadRecord(const uint8_t* record, uint32_t length);
    // The record's bytes as WriteRecord appends them (empty for an empty text).
    std::vector<uint8_t> RecordBytes();

private:
    void TakeValuesFromEditor();
};

} // namespace CantavoCore
