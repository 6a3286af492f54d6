// The temperament chooser: choosing tunes the instrument and the song at
// once and marks the song for a new play record; showing a value when the
// information view is built changes neither.

#include "instruments/ui/OSXTemperamentsView.h"

#include "core/song/Song.h"
#include "tests/instruments/KeyboardTestSupport.h"

#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;

namespace {

std::vector<bool> Checked(const OSXTemperamentsView& view)
{
    std::vector<bool> checked;
    for (const QRadioButton* button : view.buttons())
        checked.push_back(button->isChecked());
    return checked;
}

std::vector<bool> Only(int index)
{
    std::vector<bool> checked(8, false);
    if (index >= 0 && index < 8)
        checked[static_cast<size_t>(index)] = true;
    return checked;
}

} // namespace

TEST(OSXTemperamentsView, EightButtonsNamedFromTheList)
{
    KeyboardTests::Bench bench;
    OSXTemperamentsView view(300, 80);
    ASSERT_EQ(view.buttons().size(), 8u);
    const char* names[8] = {"Equal temperament",     "Meantone",    "Valloti 1/6 comma", "Kirnberger 1/2 comma",
                            "Tempèrament ordinaire", "Pythagorean", "Extended meantone", "Just tuning in C"};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(view.buttons()[i]->text().toStdString(), names[i]);
        EXPECT_EQ(view.buttons()[i]->y(), 10 + 20 * static_cast<int>(i));
    }
    EXPECT_EQ(Checked(view), Only(0));
}

TEST(OSXTemperamentsView, ShowingTheInstrumentsValueChangesNothing)
{
    KeyboardTests::Bench bench;
    std::unique_ptr<Keyboard> piano;
    bench.Make(piano);
    Song song;
    song.playback.temperament = 5; // a song loaded with its own temperament
    bench.bridge.SetCurrentSong(&song);
    piano->temperament = 2;

    OSXTemperamentsView view(300, 80);
    view.showTemperament(piano->temperament);
    EXPECT_EQ(Checked(view), Only(2));
    EXPECT_EQ(song.playback.temperament, 5);
    EXPECT_EQ(piano->temperament, 2);
    bench.bridge.SetCurrentSong(nullptr);
}

TEST(OSXTemperamentsView, ChoosingSetsTheInstrumentAndTheSong)
{
    KeyboardTests::Bench bench;
    std::unique_ptr<Keyboard> piano;
    bench.Make(piano);
    Song song;
    bench.bridge.SetCurrentSong(&song);
    OSXTemperamentsView view(300, 80);

    song.changed = 0;

    view.buttons()[6]->click(); // extended meantone
    EXPECT_EQ(Checked(view), Only(6));
    EXPECT_EQ(piano->temperament, 6);
    EXPECT_EQ(song.playback.temperament, 6);
    EXPECT_EQ(song.changed, 1);

    // The piano now sounds G sharp at the semitone's -17.
    piano->PressPitch(56, 100, 1);
    EXPECT_EQ(bench.sampler.sounding.begin()->second.cents, -17);
    piano->ReleasePitch(56, 0, 1);

    // Clicking the chosen button again keeps it on.
    view.buttons()[6]->click();
    EXPECT_EQ(Checked(view), Only(6));

    // Beyond the list: the old button goes off and none comes on.
    view.setCurrentTemperament(8);
    EXPECT_EQ(Checked(view), Only(-1));
    EXPECT_EQ(piano->temperament, 8);
    view.choseEqualTemperament();
    EXPECT_EQ(Checked(view), Only(0));
    EXPECT_EQ(song.playback.temperament, 0);
    bench.bridge.SetCurrentSong(nullptr);

    // Without a song only the instrument changes.
    view.choseJust();
    EXPECT_EQ(piano->temperament, 7);
    EXPECT_EQ(song.playback.temperament, 0);
}
