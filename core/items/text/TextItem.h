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

class StaffItemNote;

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

    TextEditorHandle editor = nullptr;      // the editor view while the item is edited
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
    // The item's own hidden bit while a drag editor stands in for it (the
    // bit then only keeps the score from drawing it twice).
    uint8_t hiddenBeforeDrag = 0;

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

    // Store the size or name and, on a staff and with a text, lay the item
    // out again (the font object is set separately).
    void SetFontSize(uint32_t size);
    void SetFontName(const std::wstring& name);
    void SetPosition(uint32_t xOffset, int16_t beat);
    void SetLocation(double x, double y);
    bool IsEditedBy(TextEditorHandle view) const;
    // Links the item after the last item of the chain from `head` (next links only).
    static void AppendToList(TextItem* head, TextItem* item);
    TextItem* Clone();

    // ---- editing in place (TextItemEditing.cpp) -----------------------------
    // In the display string: double spaces become one, "- " becomes "-",
    // each repeated until none is left.
    void NormalizeSpacing();
    static std::string NormalizedSpacing(std::string s);
    // Joins the continuation items of this lyric line back into it.
    void MergeContinuations();
    // Attaches (or with null detaches) the editor view; an editor attached
    // before is let go.
    void SetEditField(TextEditorHandle view);
    // Puts an editor view over the item.
    void OpenEditor();
    // Takes the editor's values and closes it.
    void CommitEditor();
    // The drop of a drag editor: where it is and what it holds; the item is
    // shown again unless it was invisible before the drag.
    void TakeDrop(double x, double y, const std::wstring& droppedText);
    bool MouseDown(double x, double y) override;
    void MouseDraggedTo(Point2D point) override;
    void MouseDragged(double dx, double dy) override;
    void ShowInfoPanel() override;
    // The drop after a drag (or the release of a click, which selects).
    void MouseUp() override;

    // ---- layout and drawing (TextItemLayout.cpp) ------------------------------
    // Lays the item out on the staff: free text by its beat or aligned on the
    // page, a lyric line under the notes from its anchor note.
    void UpdateLayout(Staff* onStaff);
    // Spreads the words of the lyric line under the notes from the anchor
    // on; in page view the words that reach a later system move into a
    // continuation item.
    void LayoutLyricLine(StaffItem* anchor);
    // Before the notes are spaced: marks each note the lyric line gives a
    // syllable with the room its word takes up to the next syllable's note
    // (the most any line asks), for the relayout `pass`. The last word's room
    // waits for the word after it, in the line's next item.
    struct PendingSyllable {
        StaffItemNote* note = nullptr;
        double width = 0;
        double space = 0;
        bool centred = false;
        // Gives the note its room before a word `nextWidth` wide (0: none).
        void Give(uint32_t pass, double nextWidth);
    };
    void ClaimSyllableRoom(uint32_t pass, PendingSyllable& pending);
    // The aligned placements of free text: nothing in a scrolled panorama view.
    void LayoutCentered();
    void LayoutLeftAligned();
    void LayoutRightAligned();
    // After a drop: the lyric line and anchor note for the item's frame.
    void UpdateAnchor();
    // Free text with an anchor time (from an import): beat and layout x from
    // the first note or rest at or after that time.
    void AnchorToNoteAtTime();
    // The same from the staff's notes and rests in their order, each with
    // the latest time up to it (`NotesAndRestsByTime`): a pass over every
    // text of a long staff finds each note by halving, not by a walk.
    struct TimedNote {
        int32_t latestTime = 0;
        StaffItem* item = nullptr;
    };
    static std::vector<TimedNote> NotesAndRestsByTime(const Staff& staff);
    void AnchorToNoteAtTime(const std::vector<TimedNote>& notes);
    // Draws the item in the notation view's current drawing pass.
    using StaffItem::Draw;
    void Draw();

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
    void LayOutAgain();
    // Whether the aligned placements may run now.
    bool MayAlign(const Song* song) const;
    // Steps the placements share: the text's size in the item's font (the
    // song's text font when it has none; also sets the frame height), the
    // frame at the system's left margin, and the beat of the layout x within
    // the item's system.
    Platform::CGSize MeasureInTextFont(Song* song);
    void StartAtSystemMargin(Song* song);
    void LinkToBeatInSystem(Song* song);
    // Moves the words `rest` into a new continuation item anchored to `note`;
    // this item keeps `kept`.
    void SplitLyricLineAt(StaffItem* note, const std::string& rest, float continuationOffset,
                          const std::string& kept);
    // A continuation id: the low bits of the monotonic clock, never 0 and
    // never one that a text item of the staff already carries.
    uint32_t NewContinuationId() const;
};

} // namespace CantavoCore
