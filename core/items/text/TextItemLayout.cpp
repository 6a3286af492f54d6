// Placing text items on the score: free text by its beat or aligned on the
// page, lyric lines spread under the notes of their staff (split where the
// line runs into a later system), anchoring after a drop, and drawing.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "platform/dispatch/Clock.h"
#include "platform/graphics/Font.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace CantavoCore {

namespace {

// A null song counts as not being in page view, so code behind a true result may use the song
// without a check of its own.
bool IsPageView(const Song* song) { return song && song->layout.viewMode == kPageView; }

// Drops the fraction towards zero, so 3.7 becomes 3 and -3.7 becomes -3.
int32_t Cut(double value) { return static_cast<int32_t>(std::trunc(value)); }

// Goes through the text once and does not search what it has put in. LyricWords relies on this:
// turning "-" into "- " by repeated searching would find its own hyphen again and never end.
std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to)
{
    std::string out;
    size_t at = 0;
    for (size_t found = s.find(from); found != std::string::npos; found = s.find(from, at)) {
        out.append(s, at, found - at);
        out += to;
        at = found + from.size();
    }
    out.append(s, at, std::string::npos);
    return out;
}

// Split at every single space: neighbouring spaces give empty words.
std::vector<std::string> SplitAtSpaces(const std::string& s)
{
    // The result holds at least one word: an empty string gives one empty word, and "a  b" gives
    // "a", "" and "b".
    std::vector<std::string> words;
    size_t at = 0;
    for (size_t found = s.find(' '); found != std::string::npos; found = s.find(' ', at)) {
        words.push_back(s.substr(at, found - at));
        at = found + 1;
    }
    words.push_back(s.substr(at));
    return words;
}

// Puts the split words back together with one space between them. A start at or past the end gives
// an empty string.
std::string JoinFrom(const std::vector<std::string>& words, size_t first)
{
    std::string joined;
    for (size_t j = first; j < words.size(); ++j) {
        if (j > first)
            joined += ' ';
        joined += words[j];
    }
    return joined;
}

// A string of nothing but blanks comes back empty, which LayoutLyricLine uses to tell whether a
// rest is worth a continuation.
std::string Trimmed(const std::string& s)
{
    const char* blanks = " \n\t\r";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The words a lyric line spreads under its notes, one a note: a hyphenated
// syllable keeps its hyphen and becomes a word of its own. A hyphen that
// ends the line (a syllable the word goes on from in the next item) leaves
// no word after it to spread.
std::vector<std::string> LyricWords(const std::string& line)
{
    // "Hal-le lu" becomes "Hal- le lu" and then the words "Hal-", "le" and "lu". Line breaks turn
    // into spaces first, so they part words as well.
    std::vector<std::string> words = SplitAtSpaces(ReplaceAll(ReplaceAll(line, "\n", " "), "-", "- "));
    // "Hal-" splits into "Hal-" and an empty word, which goes. The last word left stays even if it
    // is empty, so callers may read words[0] without a check.
    while (words.size() > 1 && words.back().empty())
        words.pop_back();
    return words;
}

// The next note that takes a syllable after `note`, in the voice (0 any).
StaffItem* NextSyllable(StaffItem* note, int voice)
{
    // The kind is checked before the cast below; an item of another kind ends the walk just as a
    // missing one does.
    if (!note || note->kind != kStaffItemNote)
        return nullptr;
    return static_cast<StaffItemNote*>(note)->NextSyllableNote(voice);
}

} // namespace

// ---- layout ----------------------------------------------------------------------------------

void TextItem::UpdateLayout(Staff* onStaff)
{
    // When free text returns early here, kTextNeedsLayout stays set, so the next Draw asks for the
    // layout again.
    Song* song = onStaff ? onStaff->song : nullptr;
    // Free text cannot be measured before the score has been drawn once.
    if (line <= 0 && !(song && song->layout.drawnOnce))
        return;
    if (!font)
        font = ItemServices::SystemFont(fontSize);
    // The editor's font, position and beat replace the item's before anything is measured with the
    // old ones.
    if (editor && commitPending)
        CommitEditor();
    // Cleared before the work, so that the early returns below also count as laid out and are not
    // tried again at each drawing.
    flags &= ~kTextNeedsLayout;
    staff = onStaff;
    anchorNote = nullptr;
    if (flags & kTextForceFree)
        line = 0;
    if (!staff || text.empty())
        return;

    // The spaces that padded the last layout have to go first. LyricWords would make an empty word
    // of each extra one, and every empty word would use up a note.
    if (line > 0) {
        // Spacing rules belong to lyric lines: free text keeps what was typed.
        NormalizeSpacing();
        // A split made by an earlier layout is undone here, so that the line is divided afresh
        // from all its words. The joined items bring their own padding along, hence the second
        // normalising.
        if (continuedById != 0) {
            MergeContinuations();
            NormalizeSpacing();
        }
        text = Platform::WideFromUtf8(displayString);
        // The time finds the same note again after the score has been respaced. The x position
        // serves until a first layout has stored a time.
        StaffItem* note = anchorTime >= 0 ? staff->FindLyricNoteAt(anchorTime)
                                          : staff->FindAnchorNoteAt(static_cast<uint32_t>(layoutX));
        if (!note)
            return; // keeps its old frame
        anchorNote = note;
        anchorTime = note->GetTime();
        // The syllable's beat follows its note: the partial text layout and
        // the MusicXML writer find syllables by beat, and one made by an
        // import has none of its own.
        SetBeatNumber(note->beatNumber);
        layoutX = note->layoutX - 5;
        // Needs the layoutX set just above, since the staff's height is asked for at that x.
        EditMarks().frameRect.origin.y = staff->GetYPositionAt(layoutX) - staff->GetLyricLineY(line);
        if (IsPageView(song))
            EditMarks().frameRect.origin.x = layoutX - song->GetSystemStartForPosition(layoutX) +
                                 song->GetSystemLeftMarginInView(systemIndex);
        LayoutLyricLine(note);
        return;
    }

    // Free text has no part in a chain of continuations, so links left over from a lyric line are
    // dropped.
    continuesId = 0;
    continuedById = 0;
    // Centring goes before the other alignments and applies in each view. Left and right alignment
    // count in page view alone; elsewhere such a text is placed by its beat below.
    if (flags & kTextCentred) {
        LayoutCentered();
        return;
    }
    if (IsPageView(song) && (flags & kTextLeftAligned)) {
        LayoutLeftAligned();
        return;
    }
    if (IsPageView(song) && (flags & kTextRightAligned)) {
        LayoutRightAligned();
        return;
    }
    const bool panorama = !IsPageView(song);
    // A linked text follows its beat and keeps its distance from it. Zero or less means no link
    // yet, and the beat is then looked up from the current x.
    if (beatNumber > 0) {
        layoutX = song->GetBeatPosition(beatNumber) + xOffsetFromBeat;
    } else {
        beatNumber = static_cast<int16_t>(song->GetBeatAtPosition(layoutX));
        // The distance comes from where the frame stands: with the beat at 300, 100 hidden on the
        // left and the frame at 215, the offset is 215 - 200 = 15.
        if (panorama)
            xOffsetFromBeat = Cut(Marks().frameRect.origin.x - (song->GetBeatPosition(beatNumber) - ::GetLeftHidden()));
    }
    // In page view the origin is left alone here; Draw works it out from layoutX and the start of
    // the system.
    if (panorama) {
        EditMarks().frameRect.origin.x = layoutX - ::GetLeftHidden() + song->GetSystemLeftMarginInView(systemIndex);
        EditMarks().frameRect.origin.y = staff->GetYPositionAt(0) - yOffsetFromBaseline;
    }
    const Platform::CGSize size = MeasureInTextFont(song);
    EditMarks().frameRect.size = Platform::CGSize{size.width + 5, size.height + 5};
}

// Spreads the words inside a single string: acc grows word by word, and its measured width tells
// how many spaces bring the next word under its note. Either the whole line ends up in this item,
// or the words from the first note in a later system go to a continuation.
void TextItem::LayoutLyricLine(StaffItem* anchor)
{
    Song* song = GetSong();
    const bool page = IsPageView(song);
    const bool centred = staff && staff->centerLyrics;
    const Platform::Font* measuring = font.get();
    auto width = [measuring](const std::string& s) { return ::GetTextSize(s, measuring).width; };

    const Platform::CGSize space = ::GetTextSize(" ", measuring);
    const double sp = space.width;
    frameHeight = Cut(space.height);
    horizontalOffset = 0;

    const std::vector<std::string> words = LyricWords(displayString);
    const size_t n = words.size();
    std::string acc = words[0];
    if (n >= 2)
        acc += ' ';

    // Draw adds this shift to the x of the line. A first word 30 wide gives -15 + 6 = -9; the same
    // 6 is added to the later notes' positions below, so that all words are centred on the same
    // point.
    const double f = centred ? -0.5 * width(words[0]) + 6.0 : 0.0;
    horizontalOffset = static_cast<float>(f);

    StaffItem* previous = anchor;
    StaffItem* next = NextSyllable(anchor, voice);
    // Index of the next word to place; words[0] already stands under the anchor.
    size_t i = 1;
    // The very next note already lies in a later system, so this item keeps its first word alone.
    // No continuation is made if nothing but blanks would go into it.
    if (next && page && next->systemIndex > previous->systemIndex) {
        const std::string rest = JoinFrom(words, 1);
        if (!Trimmed(rest).empty()) {
            SplitLyricLineAt(next, rest, 0, acc);
        } else {
            EditMarks().frameRect.size = ::GetTextSize(acc, measuring);
            SetTextFromNSString(acc);
        }
        return;
    }
    if (next && n >= 2) {
        // The x at which the string starts, in the same coordinates as the notes' layoutX.
        const double base = std::trunc(f + previous->layoutX);
        const double half = sp / 2;
        while (i < n) {
            double target = next->layoutX;
            // With the note at 200, a word 40 wide and a space of 4, the word should start at 206
            // - 18 = 188.
            if (centred)
                target = std::trunc((next->layoutX + 6) - (width(words[i]) - sp) / 2);
            // Example with base 100, a space of 4, "Glo " 24 wide and the target at 160: the gap
            // starts at 40. The first added space makes it 160 - 128 = 32, the ninth makes it 0,
            // and the next word then starts exactly at 160.
            double gap = std::trunc(target - (width(acc) - sp + base));
            if (gap > half) {
                while (gap > half) {
                    const double before = width(acc);
                    acc += ' ';
                    const double after = width(acc);
                    gap = std::trunc(target - (after + base));
                    // A space that measures nothing (no view to measure in,
                    // or a measurer that drops trailing blanks) would never
                    // close the gap.
                    if (after <= before)
                        break;
                }
            } else {
                // The text so far already reaches the word's place or nearly so. A space goes in
                // all the same, or the two words would run together.
                acc += ' ';
            }
            acc += words[i];
            previous = next;
            next = NextSyllable(previous, voice);
            ++i;
            if (!next)
                break;
            // i already points at the word for the next note, so that word and those after it move
            // on to the later system. Without words left there is nothing to split off.
            if (page && next->systemIndex > previous->systemIndex && i < n) {
                const double w = width(words[i]);
                const double m = w > sp ? w - sp : w;
                SplitLyricLineAt(next, JoinFrom(words, i), centred ? static_cast<float>(-0.5 * m) : 0.0f, acc);
                return;
            }
        }
    }
    // Words beyond the last note have nothing to stand under and simply trail after the text.
    for (size_t j = i; j < n; ++j) {
        acc += ' ';
        acc += words[j];
    }
    EditMarks().frameRect.size = ::GetTextSize(acc, measuring);
    SetTextFromNSString(acc);
}

// Settles the room for the word held back, now that its follower's width is known. A word 30 wide
// before one of 20, with a space of 4, needs 30 + 6 = 36, or 25 + 6 = 31 when centred.
void TextItem::PendingSyllable::Give(uint32_t pass, double nextWidth)
{
    if (!note)
        return;
    // A word stands from its note on, or centred under it; the next one
    // keeps a space's width away. The spreading pads with whole spaces, so
    // that each word may stand up to half a space off its place: half a
    // space more keeps the words apart.
    const double room = (centred ? (width + nextWidth) / 2 : width) + 1.5 * space;
    NoteRareFields& rare = note->RareForWrite();
    // The first word given to a note in a new pass throws away the room of the pass before.
    // Further words in the same pass, such as those of other lyric lines, can just widen it.
    if (rare.lyricRoomPass != pass) {
        rare.lyricRoomPass = pass;
        rare.lyricRoom = 0;
    }
    rare.lyricRoom = std::max(rare.lyricRoom, static_cast<int32_t>(std::ceil(room)));
    // Once given, the word is no longer pending, so a second call does nothing.
    note = nullptr;
}

// Walks words and notes the way LayoutLyricLine does, but leaves the text as it is and records the
// room each note needs. The last word is still pending on return: the caller hands the same object
// to the line's next item, or gives it its room at the end.
void TextItem::ClaimSyllableRoom(uint32_t pass, PendingSyllable& pending)
{
    if (!staff || line <= 0 || (flags & kTextForceFree) || displayString.empty())
        return;
    StaffItem* note = anchorTime >= 0 ? staff->FindLyricNoteAt(anchorTime)
                                      : staff->FindAnchorNoteAt(static_cast<uint32_t>(layoutX));
    if (!note)
        return;
    // Holds the font for as long as the raw pointer below is in use.
    FontRef own = font ? font : ItemServices::SystemFont(fontSize);
    const Platform::Font* measuring = own.get();
    const double space = ::GetTextSize(" ", measuring).width;
    for (const std::string& word : LyricWords(NormalizedSpacing(displayString))) {
        if (!note)
            break;
        const double width = ::GetTextSize(word, measuring).width;
        // The word before, of this item or the line's item before, takes its
        // room now that the word after it is known.
        pending.Give(pass, width);
        if (note->kind == kStaffItemNote)
            pending = {static_cast<StaffItemNote*>(note), width, space, staff->centerLyrics != 0};
        note = NextSyllable(note, voice);
    }
}

// Moves the rest of the line into a new item that starts at the given note, and leaves the kept
// words here. Both items carry the same id, by which MergeContinuations finds the rest again at
// the next layout.
void TextItem::SplitLyricLineAt(StaffItem* note, const std::string& rest, float continuationOffset,
                                const std::string& kept)
{
    const uint32_t id = NewContinuationId();
    continuedById = id;

    // The staff's text chain takes the new item in below; MergeContinuations later unlinks and
    // deletes it.
    auto* continuation = new TextItem(staff);
    continuation->continuesId = id;
    continuation->SetTextFromNSString(Trimmed(rest));
    continuation->line = line;
    continuation->anchorNote = note;
    // With a time set, the continuation's own layout looks for its note by time and not by x.
    continuation->anchorTime = note->GetTime();
    continuation->layoutX = note->layoutX;
    continuation->systemIndex = note->systemIndex;
    continuation->systemHeight = note->systemHeight;
    continuation->EditMarks().frameRect.origin.x = std::trunc(note->Marks().frameRect.origin.x);
    continuation->yOffsetFromBaseline = yOffsetFromBaseline;
    continuation->xOffsetFromBeat = 0;
    // The note itself is changed, so that it and the continuation agree on the beat.
    if (note->beatNumber < 0)
        note->beatNumber = 0;
    continuation->beatNumber = note->beatNumber;
    continuation->font = font;
    continuation->fontSize = fontSize;
    // The words follow the same voice, and a saved continuation names the
    // font it is drawn in.
    continuation->fontName = fontName;
    continuation->voice = voice;
    // The continuation is laid out when it is drawn, and may split again there if the line runs
    // into yet another system.
    continuation->flags |= kTextNeedsLayout;
    // Holds until the continuation's own spreading computes its offset anew.
    continuation->horizontalOffset = continuationOffset;
    continuation->EditMarks().frameRect.size = ::GetTextSize(rest, font.get());
    // It has to come after this item in the chain, because MergeContinuations searches forward
    // from the head.
    if (staff)
        staff->InsertTextItemAfter(this, continuation);

    EditMarks().frameRect.size = ::GetTextSize(kept, font.get());
    SetTextFromNSString(kept);
}

// Starts from the low 32 bits of the clock and counts up past ids used by other texts of the
// staff. Zero means no link and is refused: if 0xFFFFFFFF is taken, the count wraps to 0 and goes
// on to 1.
uint32_t TextItem::NewContinuationId() const
{
    uint32_t id = static_cast<uint32_t>(Platform::MonotonicNowNs() & 0xFFFFFFFFu);
    auto inUse = [this](uint32_t candidate) {
        if (candidate == 0)
            return true;
        for (StaffItem* t = staff ? staff->firstTextItem : nullptr; t; t = t->GetNext()) {
            const auto* other = static_cast<const TextItem*>(t);
            if (other != this && (other->continuesId == candidate || other->continuedById == candidate))
                return true;
        }
        return false;
    };
    while (inUse(id))
        ++id;
    return id;
}

// ---- aligned placements ----------------------------------------------------------------------

Platform::CGSize TextItem::MeasureInTextFont(Song* song)
{
    if (!font)
        font = song->GetTextFont();
    const Platform::CGSize size = ::GetWTextSize(text, font.get(), fontSize);
    // Kept for later steps: UpdateAnchor takes the middle of the text from it.
    frameHeight = Cut(size.height);
    return size;
}

// Goes by the systemIndex the item already has, so that must be right before the call.
void TextItem::StartAtSystemMargin(Song* song)
{
    EditMarks().frameRect.origin.x = std::trunc(song->GetSystemLeftMarginInView(systemIndex));
    systemHeight = song->GetSystemYOnPage(systemIndex);
}

void TextItem::LinkToBeatInSystem(Song* song)
{
    beatNumber = static_cast<int16_t>(song->GetBeatAtPositionInSystem(layoutX, systemIndex));
    // Draw rebuilds layoutX from the beat and this offset, so the offset must be measured from the
    // beat just found.
    xOffsetFromBeat = layoutX - song->GetBeatPosition(beatNumber);
}

// Outside page view, a text is aligned just while the content offset is zero. Otherwise the
// callers return at once and the item keeps its last placement.
bool TextItem::MayAlign(const Song* song) const
{
    return song && (song->layout.viewMode == kPageView || ::GetContentXOffsetForText() == 0);
}

void TextItem::LayoutCentered()
{
    Song* song = GetSong();
    if (!MayAlign(song))
        return;
    const Platform::CGSize size = MeasureInTextFont(song);
    EditMarks().frameRect.origin.x = (song->GetPageWidthAndZoom().width - size.width) / 2;
    // The system is found from the old layoutX, so this must come before the next statement
    // overwrites it.
    const int32_t system = song->FindSystemInFirstRunForPosition(layoutX);
    // Turns the x on the page into a position in the score: a text 200 wide on a page of 800
    // starts at 300, and with a system start of 1000 and a margin of 40 that is 1260.
    layoutX = Cut(song->GetSystemStartOrZero(system) + Marks().frameRect.origin.x -
                  std::trunc(song->GetSystemLeftMarginInView(systemIndex)));
    beatNumber = static_cast<int16_t>(song->GetBeatAtPosition(layoutX));
    xOffsetFromBeat = layoutX - song->GetBeatPosition(beatNumber);
    EditMarks().frameRect.size = Platform::CGSize{size.width + 5, size.height + 5};
}

void TextItem::LayoutLeftAligned()
{
    Song* song = GetSong();
    if (!MayAlign(song))
        return;
    const Platform::CGSize size = MeasureInTextFont(song);
    StartAtSystemMargin(song);
    layoutX = song->GetSystemStartOrZero(systemIndex) + 1;
    LinkToBeatInSystem(song);
    EditMarks().frameRect.size = Platform::CGSize{size.width + 5, size.height + 5};
}

void TextItem::LayoutRightAligned()
{
    Song* song = GetSong();
    if (!MayAlign(song))
        return;
    const Platform::CGSize size = MeasureInTextFont(song);
    StartAtSystemMargin(song);
    double nextStart = song->GetSystemStartPosition(systemIndex + 1);
    if (nextStart == Song::kPastSystemList) {
        // The last system has no next start (the list's "past the end" value
        // would put the text two billion units to the right): it ends where
        // its usable width, the page width less its left margin, ends.
        nextStart = song->GetSystemStartOrZero(systemIndex) +
                    Cut(song->GetPageWidthAndZoom().width - song->GetSystemLeftMarginInView(systemIndex));
    }
    // With the next system at 2000 and a text 100 wide, this gives 2000 - 1 - 103 = 1896. The
    // frame still stands at the left margin; Draw moves it to the right from layoutX.
    layoutX = Cut(nextStart - 1 - (size.width + 3));
    LinkToBeatInSystem(song);
    EditMarks().frameRect.size = Platform::CGSize{size.width + 3, size.height + 5};
}

// ---- anchoring -------------------------------------------------------------------------------

void TextItem::UpdateAnchor()
{
    // Everything is reset first, so an early return leaves a free text without links. anchorTime
    // is not reset: it keeps its value when no note is found.
    anchorNote = nullptr;
    line = 0;
    continuesId = 0;
    continuedById = 0;
    Song* song = GetSong();
    if (!song || !staff || (flags & kTextForceFree))
        return;
    // The middle of the text decides which lyric line it belongs to: with the top at 200 and a
    // height of 18, that is 209.
    const float middle = static_cast<float>(Marks().frameRect.origin.y + frameHeight / 2.0);
    // Draw stores the view in which it last set the frame. The frame's coordinates have to be read
    // in that view, even if the song has changed to another since.
    if (frameViewType == kPageView) {
        // Found first, because the position, the note search and the height below all depend on
        // it.
        systemIndex = song->SystemAtY(std::trunc(Marks().frameRect.origin.y));
        layoutX = Cut(Marks().frameRect.origin.x + song->GetSystemStartOrZero(systemIndex) -
                      song->GetSystemLeftMarginInView(systemIndex));
        line = staff->LyricLineAtY(middle);
        if (line > 0) {
            anchorNote = staff->FindAnchorNoteNearX(systemIndex, static_cast<float>(Marks().frameRect.origin.x), 0);
            if (anchorNote)
                anchorTime = anchorNote->GetTime();
        }
        systemHeight = song->GetSystemYOnPage(systemIndex);
    } else if (frameViewType == kPanoramaView) {
        // The view is treated as one long system with index 0, so the scroll offset takes the
        // place of a system start.
        layoutX = Cut(Marks().frameRect.origin.x + song->FetchScrollOffset() - song->GetSystemLeftMarginInView(0));
        line = staff->LyricLineAtY(middle);
        if (line > 0) {
            anchorNote = staff->FindAnchorNoteAt(static_cast<uint32_t>(layoutX));
            if (anchorNote)
                anchorTime = anchorNote->GetTime();
        }
        systemHeight = song->GetSystemHeight(0);
    }
}

void TextItem::AnchorToNoteAtTime()
{
    // Checked here as well, so that the list of notes is not built for an item that cannot use it.
    // For many items of one staff, build the list once and call the other overload.
    if (line >= 1 || anchorTime < 0 || !staff)
        return;
    AnchorToNoteAtTime(NotesAndRestsByTime(*staff));
}

std::vector<TextItem::TimedNote> TextItem::NotesAndRestsByTime(const Staff& staff)
{
    std::vector<TimedNote> notes;
    StaffItem* item = staff.firstItem;
    if (item && !IsNoteOrRestKind(item->kind))
        item = item->NextNoteOrRest();
    // Each entry holds the latest time reached so far, so times 0, 480, 240, 960 are stored as 0,
    // 480, 480, 960. The list is therefore in rising order, as the binary search needs, even where
    // the items' own times step back.
    for (; item; item = item->NextNoteOrRest())
        notes.push_back({std::max(item->GetTime(), notes.empty() ? item->GetTime() : notes.back().latestTime), item});
    return notes;
}

void TextItem::AnchorToNoteAtTime(const std::vector<TimedNote>& notes)
{
    if (line >= 1 || anchorTime < 0 || !staff)
        return;
    // The first in the staff's order at or after the time is the first
    // whose latest time so far reaches it.
    const auto found = std::lower_bound(notes.begin(), notes.end(), anchorTime,
                                        [](const TimedNote& note, int32_t time) { return note.latestTime < time; });
    // No note or rest comes at or after the time, so the item keeps its beat and position.
    if (found == notes.end())
        return;
    StaffItem* item = found->item;
    if (item->beatNumber < 0)
        item->beatNumber = 0;
    beatNumber = item->beatNumber;
    // The offset stays as it was, so the text keeps its distance from the beat it now follows.
    layoutX = staff->GetBeatPosition(beatNumber) + xOffsetFromBeat;
}

// ---- drawing ---------------------------------------------------------------------------------

void TextItem::Draw()
{
    if (text.empty())
        return;
    // Done before the branch below, because the layout can turn a lyric line into free text.
    if (flags & kTextNeedsLayout)
        UpdateLayout(staff);
    if (!staff)
        return;
    const int32_t hidden = ::IsLeftHidden();
    Song* song = GetSong();
    const bool page = IsPageView(song);
    auto marginInView = [song](int32_t system) { return song ? song->GetSystemLeftMarginInView(system) : 0.0; };

    if (line <= 0) {
        // Kept because the staff's height below is asked for at the x from before the update.
        const int32_t previousX = layoutX;
        layoutX = staff->GetBeatPosition(beatNumber) + xOffsetFromBeat;
        int32_t start = 0;
        systemIndex = 0;
        if (page) {
            start = song->GetSystemStartForPosition(layoutX);
            systemIndex = song->FindSystemForPosition(layoutX);
        }
        // In page view, with layoutX 1260, a system start of 1000, nothing hidden and a margin of
        // 40, the text is drawn at 300. In other views start stays 0.
        EditMarks().frameRect.origin.x = marginInView(systemIndex) + (layoutX - (start + hidden)) + horizontalOffset;
        EditMarks().frameRect.origin.y = staff->GetYPositionAt(previousX) - yOffsetFromBaseline;
        EditMarks().frameRect.size = ::GetWTextSize(text, font.get(), fontSize);
        // Hiding skips the drawing alone; the frame above is kept up to date for hidden text too.
        if (!(flags & kItemHidden)) {
            if (flags & kTextCentred)
                ::DrawTextInRect(displayString, font.get(), Marks().frameRect);
            else
                ::DrawTextAtPoint(displayString, Marks().frameRect.origin, font.get());
        }
    } else {
        if (!anchorNote)
            anchorNote = staff->ItemAtPoint(Marks().frameRect.origin.x, Marks().frameRect.origin.y);
        double x = Marks().frameRect.origin.x;
        double yBase = 0;
        if (StaffItem* note = anchorNote) {
            int32_t s = note->systemIndex;
            double top = song ? song->GetCurrentPageTop() : 0;
            if (page) {
                // Adds up the systems from the second on the page to the note's own: if the page
                // begins with system 3 and the note is in 5, the heights of 4 and 5 are added.
                for (int32_t k = song->GetCurrentPageFirstSystem() + 1; k <= s; ++k)
                    top += song->GetSystemHeight(k);
            } else {
                s = 0;
            }
            systemIndex = s;
            yBase = top + staff->yPosition;
            x = std::trunc(note->Marks().frameRect.origin.x) + horizontalOffset;
        } else {
            yBase = staff->GetYPositionAt(layoutX);
        }
        // Replaces the x taken from the note's frame, which therefore counts in page view alone.
        if (!page)
            x = marginInView(systemIndex) + (layoutX - hidden) + horizontalOffset;
        const double y = yBase - staff->GetLyricLineY(line) - frameHeight;
        // With a lyric line distance of 30 and a height of 18, the text is drawn 48 above yBase,
        // and 48 is stored.
        yOffsetFromBaseline = Cut(yBase - y);
        if (!(flags & kItemHidden))
            ::DrawTextAtPoint(displayString, Platform::CGPoint{x, y}, font.get());
        // MouseDown tests clicks against this frame, so it must match where the text was drawn.
        EditMarks().frameRect.origin = Platform::CGPoint{x, y};
    }

    frameViewType = song ? song->layout.viewMode : 0;
    if (flags & kItemSelected)
        ::ContextHighlightRect(::GetCurrentDrawingContext(), Marks().frameRect);
}

} // namespace CantavoCore
