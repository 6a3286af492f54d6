#pragma once
// The program's core hub: the core hub's answers, plus what only the
// interface knows: the user's defaults, kept between runs (the default
// instrument per clef, the keyboard settings, entered notes sounding).

#include "hub/CoreHub.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class ProgramHub : public CoreHub {
public:
    // Reads the stored defaults; the keyboard record is stored back at once,
    // completed to six bytes.
    ProgramHub();
    // Reads "SoundNotesAtEntry" into the switch; on when never stored.
    void getPrefs();
    // The main view's stem preference; the empty answer without a main view.
    int8_t GetStemDirection() override;
    // The activity's progress message goes to the view that shows it (the
    // top header), which sets itself here while it lives.
    void SetProgressMessage(const std::string& text) override;
    static void setProgressMessageShower(std::function<void(const std::string&)> shower);
    // The practice materials of the main view's choice boxes; the main view
    // sets the hook here while it lives.
    void SetPracticeMaterialsHidden(bool hidden) override;
    static void setPracticeMaterialsHider(std::function<void(bool)> hider);
    // A song or activity that takes over closes the item panels and chord
    // choosers: what they edit belongs to the one that goes.
    void SetCurrentSong(CantavoCore::Song* song) override;
    void SetCurrentActivity(CantavoCore::Activity* activity) override;

    // The records as stored, and what a stored record reads as (a short one
    // has zeros for the missing bytes, a long one is cut; values the
    // program does not know read as their defaults).
    static std::array<uint8_t, 6> KeyboardSettingsFromRecord(const std::vector<uint8_t>& record);
    static DefaultInstruments DefaultInstrumentsFromRecord(const std::vector<uint8_t>& record);
    static std::vector<uint8_t> RecordOfDefaultInstruments(const DefaultInstruments& instruments);

protected:
    // Writes all six bytes of the keyboard defaults.
    void StoreKeyboardSettings() override;
    // Writes the twelve entries, four bytes each, lowest byte first.
    void StoreDefaultInstruments() override;
    void StoreSoundNotesAtEntry() override;
};
