#pragma once
// The lyric options of one staff without widgets: text drag lock, vocal
// style, centring, lyric line count and spacing, and the font of the
// staff's texts. The controller names its staff by id in the song it was
// configured in, never by a pointer that undo or closing the song would
// free: an action whose staff is no longer in the current song changes
// nothing and reports it (the panel then closes).

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {
class Font;
}
namespace CantavoCore {
class Song;
class Staff;
} // namespace CantavoCore

namespace OptionPanels {

class LyricOptionsController {
public:
    static constexpr int kMinLines = 0;
    static constexpr int kMaxLines = 12;
    static constexpr int kMinSpacing = 5;
    static constexpr int kMaxSpacing = 80;

    // The staff of that id in the current song.
    explicit LyricOptionsController(int32_t staffId);
    void ConfigureForStaff(int32_t staffId);

    int32_t staffId() const { return m_staff_id; }
    // The staff while it is in the current song, else null.
    CantavoCore::Staff* staff() const;

    bool dragLock() const;
    bool vocalStyle() const;
    bool centred() const;
    int lineCount() const;
    int lineSpacing() const;

    // Each answers false (and calls onGone) when the staff went.
    bool ToggleDragLock();
    bool ToggleVocalStyle();
    bool ChooseCentred(bool centred);
    bool StepLineCount(int count);
    bool ChangeSpacing(int spacing);
    // The font the font panel starts from: the first selected text's, else the staff's.
    std::shared_ptr<const Platform::Font> CurrentFont() const;
    // The selected texts take the font, or all when none is selected.
    bool ChangeFont(std::shared_ptr<const Platform::Font> font);

    std::function<void()> onGone;

private:
    // Runs the change on the live staff as one Undo step (which leaves the
    // song unsaved).
    bool Change(const std::function<void(CantavoCore::Staff&)>& change);

    CantavoCore::Song* m_song = nullptr;
    uint64_t m_song_serial = 0; // tells the song from another made at its address
    int32_t m_staff_id = 0;
};

} // namespace OptionPanels
