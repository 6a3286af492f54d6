#pragma once
// The controllers of the staff transforms, score transpose and chord
// transpose panels: each holds its song and the shared transposition rules,
// finds what it works on whenever it computes, and writes the result back
// with the item panels' steps. Plain C++: the panels are thin Qt layers.

#include "core/song/TranspositionRules.h"
#include "panels/items/ItemPanelController.h"

#include <functional>

namespace CantavoCore {
class Song;
class Staff;
} // namespace CantavoCore

namespace OptionPanels {

// A panel of a whole song: alive while its song is the open one.
class SongPanelController : public ItemPanels::ItemPanelController {
public:
    explicit SongPanelController(CantavoCore::Song* song) : ItemPanelController(nullptr, song) {}
};

class StaffTransformsController : public SongPanelController {
public:
    using StaffFinder = std::function<CantavoCore::Staff*()>;
    // `findStaff` names the staff at each computation (the score header's
    // active staff); without one, the song's active staff.
    StaffTransformsController(CantavoCore::Song* song, StaffFinder findStaff);

    CantavoCore::TranspositionRules rules{CantavoCore::TranspositionRules::Target::Key};

    // The staff, when it is still one of the song's.
    CantavoCore::Staff* staff() const;
    // The start note, its spellings, the new key and the labels' texts.
    void calculateKey();
    // Runs the chosen transforms under one undo snapshot; false when none
    // was chosen, there is no staff, or the song went.
    bool apply(const CantavoCore::StaffTransformChoice& choice);

private:
    void readOldKey(CantavoCore::Staff* staff);
    StaffFinder m_find_staff;
    KeyDefinition m_old_key{0, 0, 0, 0};
};

class ScoreTransposeController : public SongPanelController {
public:
    explicit ScoreTransposeController(CantavoCore::Song* song);

    CantavoCore::TranspositionRules rules{CantavoCore::TranspositionRules::Target::Key};

    // From the first note of the active staff (or of the others); a song
    // without notes leaves everything as it was.
    void calculateKey();
    // One undo snapshot, then every staff, key and chord symbol by the
    // interval (nothing moves with 0 semitones or no start note); false
    // when the song went.
    bool apply();
};

class ChordTransposeController : public SongPanelController {
public:
    explicit ChordTransposeController(CantavoCore::Song* song);

    CantavoCore::TranspositionRules rules{CantavoCore::TranspositionRules::Target::ChordRoot};

    // From the first chord symbol's root, spelled as the active staff spells.
    void calculateRoot();
    // Every chord symbol by the interval under one undo snapshot, then the
    // panel describes a further step from the new root; false when there
    // is nothing to move or the song went.
    bool apply();
};

} // namespace OptionPanels
