// The sound export on the notation, through the real sampler: the music
// device on the General MIDI bank renders on its silent pump at the pace of
// a manual clock, the beat timer ticks on the same clock, and the file is
// read back. How each way of ending an export (the song's end, the user's
// stop, FinishSoundExport, a new export) leaves the file, the message, the
// record and the notation; what a failure says and keeps; no count-in; a
// song with nothing to play; the last notes dying away into the file; the
// piano kept out of it; an export during a play; a passage played three
// times; the file beside `fluidsynth -F` playing our MIDI export of the
// same song.

#include "notation/Notation.h"

#include "activity/engine/Activity.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/Milliseconds.h"
#include "framework/system/PlayRecordLock.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "platform/audio/MusicDevice.h"
#include "platform/audio/SoundFileWriter.h"
#include "playback/PlayRecord.h"
#include "playback/SoundPlayRecord.h"
#include "tests/notation/NotationStage.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using namespace CantavoCore;
using TestSupport::Eventually;
using TestSupport::RecordingHub;

namespace {

constexpr uint64_t kTickNs = 8'333'333;
constexpr double kRate = 44100.0;
// The file's length may differ from the clock's by what the pump had not yet
// rendered when the export stopped, and by the ticks' step.
constexpr double kLengthToleranceMs = 100.0;
// After a song that ends on a note the file goes on while the note dies
// away, two seconds at most.
constexpr double kLongestTailMs = 2000.0;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* c = text; *c; ++c)
        out += static_cast<char>(*c);
    return out;
}

struct NotationSoundExport : ::testing::Test {
    RecordingHub bridge;
    TestSupport::InstalledManualClock clock;
    HeadlessSetUp headless{bridge};
    Platform::MusicDevice device{Platform::MusicDevice::Options{TestSupport::LinkedSoundBank(), true, kRate}};
    AppEngine::MidiResource sampler;
    Activity activity; // deletes the song it holds
    Notation notation;
    Song* song = nullptr;
    std::string folder = TestSupport::FreshTempFolder("sound-export");
    std::string target = folder + "export.wav";

    NotationSoundExport()
    {
        sampler.Initialize();
        sampler.SetDevice(&device);
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
        notation.synth = &sampler;
        TestSupport::AttachActivity(bridge, activity);
    }
    ~NotationSoundExport() override { TestSupport::EndNotationStage(bridge, headless, activity, notation); }
    void SetUp() override
    {
        if (!device.HasBank())
            GTEST_SKIP() << "no General MIDI sound bank is installed";
        if (device.HasOutputDevice())
            GTEST_SKIP() << "this machine has a sound output device: the export would play in real time";
    }
    // A shown song of one staff at 500 ms a quarter.
    Song* Show(const std::string& script)
    {
        song = TestSupport::ShowScoredSong(activity, notation, {script});
        return song;
    }
    // A measure, a measure played `passes` times, and the last measures, at
    // 250 ms a quarter (a measure a second). Score scripts write no
    // repeats: the two bar lines around the second measure become them here.
    Song* ShowRepeated(int passes, const std::string& lastMeasure, int32_t instrument = 1)
    {
        Show("clef 4/4 w@178 | w@182 | " + lastMeasure + " |");
        std::vector<StaffItemBar*> bars;
        for (StaffItem* item = song->GetStaff(0)->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemBar)
                bars.push_back(static_cast<StaffItemBar*>(item));
        EXPECT_GE(bars.size(), 2u);
        if (bars.size() >= 2u) {
            bars[0]->itemCode = kBarStartRepeat;
            bars[1]->itemCode = kBarEndRepeat;
            bars[1]->repeatCount = passes - 1;
        }
        song->GetStaff(0)->instrument = instrument;
        song->SetTempoPeriod(250);
        song->RelayoutAll();
        return song;
    }
    uint64_t Now() const { return GetMilliseconds(); }
    // One beat-timer interval: the tick has run, the pump has had a moment
    // to render it, and the main queue's work is done.
    void Tick()
    {
        clock.Advance(kTickNs);
        ASSERT_TRUE(Eventually([&] { return notation.lastTick.load() == Now() || !notation.beatTimer->IsRunning(); }));
        { PlayLockGuard finished; }
        TestSupport::SettleBriefly();
        headless.mainQueue().Pump();
    }
    void TicksFor(uint64_t ms)
    {
        const uint64_t until = Now() + ms;
        while (Now() < until)
            Tick();
    }
    // Ticks until the export has ended and its record is gone (at most the
    // limit); the milliseconds that took.
    uint64_t RunToEnd(uint64_t limitMs = 10'000)
    {
        const uint64_t from = Now();
        while (notation.IsSoundExporting() && Now() - from < limitMs)
            Tick();
        headless.mainQueue().Pump();
        return Now() - from;
    }
    void Export()
    {
        notation.PlaySoundExport(target, song);
        headless.mainQueue().Pump();
    }
    static double LengthMs(const Platform::SoundFileContents& file) { return file.frames * 1000.0 / kRate; }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> shown;
        for (const TestSupport::BridgeCall& call : bridge.CallsTo("ShowMessage"))
            shown.push_back(call.args.at(0));
        return shown;
    }
    // What every ended export leaves: the message taken away once, the
    // record gone, the notation idle on its song, no temporary file.
    void ExpectEnded()
    {
        EXPECT_FALSE(notation.IsSoundExporting());
        EXPECT_EQ(bridge.CountOf("EndMessage"), 1u);
        EXPECT_EQ(notation.playRecord, nullptr);
        EXPECT_FALSE(notation.playing.load());
        EXPECT_EQ(notation.song, song);
        const auto states = bridge.CallsTo("SetPlayingState");
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back().args, std::vector<std::string>{"false"});
        EXPECT_FALSE(std::filesystem::exists(target + ".exporting"));
    }
};

// The mean absolute sample of a stretch of the file, in 16-bit units.
double Loudness(const Platform::SoundFileContents& file, double fromMs, double toMs)
{
    const auto from = static_cast<size_t>(fromMs * kRate / 1000.0) * 2;
    const auto to = std::min(file.samples.size(), static_cast<size_t>(toMs * kRate / 1000.0) * 2);
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += std::abs(file.samples[i]);
    return to > from ? sum / static_cast<double>(to - from) : 0.0;
}

// Where the sound of a file begins and where it falls silent for good: the
// first and the last frame with a sample above the threshold (-60 dB), in
// ms; nothing when it is silent throughout.
struct SoundExtent {
    double fromMs;
    double toMs;
};
std::optional<SoundExtent> AudibleExtent(const Platform::SoundFileContents& file)
{
    constexpr int kThreshold = 32;
    const auto loud = [](int16_t sample) { return std::abs(static_cast<int>(sample)) > kThreshold; };
    const auto first = std::find_if(file.samples.begin(), file.samples.end(), loud);
    if (first == file.samples.end())
        return std::nullopt;
    const auto last = std::find_if(file.samples.rbegin(), file.samples.rend(), loud);
    const auto frameMs = [&](std::ptrdiff_t index) {
        return static_cast<double>(index / std::max(file.channels, 1)) * 1000.0 / file.sampleRate;
    };
    return SoundExtent{frameMs(first - file.samples.begin()),
                       frameMs(file.samples.rend() - last - 1)};
}

TEST_F(NotationSoundExport, TheSongPlaysIntoAWaveFileOfItsLengthThatReplacesTheOldOne)
{
    std::ofstream(target) << "the old file";
    Show("clef 4/4 q@180 q@182 h@188 |");
    Export();
    EXPECT_TRUE(notation.IsSoundExporting());
    EXPECT_TRUE(notation.playing.load());
    EXPECT_EQ(Messages(), std::vector<std::string>{Narrow(SoundPlayRecord::kExportingMessage)});
    EXPECT_EQ(bridge.CallsTo("SetPlayingState").at(0).args, std::vector<std::string>{"true"});
    EXPECT_NE(notation.playRecord, nullptr);

    RunToEnd();
    ExpectEnded();
    EXPECT_EQ(Messages().size(), 1u) << "nothing said after the end";
    const Platform::SoundFileContents file = Platform::ReadSoundFile(target);
    ASSERT_TRUE(file.ok);
    EXPECT_TRUE(file.pcm16);
    EXPECT_EQ(file.channels, 2);
    EXPECT_EQ(file.sampleRate, 44100);
    EXPECT_GE(LengthMs(file), 2000.0 - kLengthToleranceMs);
    EXPECT_LE(LengthMs(file), 2000.0 + kLongestTailMs + kLengthToleranceMs);
    // Each note sounds in its own stretch.
    for (double at : {100.0, 600.0, 1100.0})
        EXPECT_GT(Loudness(file, at, at + 300), 50.0) << "at " << at << " ms";
}

TEST_F(NotationSoundExport, EveryEarlyEndKeepsWhatWasPlayedAndEndsTheExportOnce)
{
    struct Case {
        const char* name;
        void (*end)(Notation&);
    } cases[] = {
        {"FinishSoundExport", [](Notation& n) { n.FinishSoundExport(); }},
        {"the user's stop", [](Notation& n) { n.Stop(false); }},
        {"a pause", [](Notation& n) { n.Stop(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show("clef 4/4 q@180 q@182 q@184 q@186 | w@188 |");
        bridge.ClearCalls();
        Export();
        TicksFor(700);
        ASSERT_TRUE(notation.IsSoundExporting());
        c.end(notation);
        EXPECT_FALSE(notation.IsSoundExporting()) << "ended at once";
        EXPECT_FALSE(notation.beatTimer->IsRunning());
        headless.mainQueue().Pump();
        ExpectEnded();
        const Platform::SoundFileContents file = Platform::ReadSoundFile(target);
        ASSERT_TRUE(file.ok);
        EXPECT_NEAR(LengthMs(file), 700.0, kLengthToleranceMs);
        // Nothing more happens: the record is gone and the clock moves on.
        TicksFor(100);
        EXPECT_EQ(bridge.CountOf("EndMessage"), 1u);
        EXPECT_EQ(Platform::ReadSoundFile(target, false).frames, file.frames);
    }
}

TEST_F(NotationSoundExport, ASecondExportEndsTheFirstAndBothFilesAreComplete)
{
    Show("clef 4/4 q@180 q@182 q@184 q@186 |");
    Export();
    TicksFor(500);
    const std::string first = target;
    target = folder + "second.wav";
    Export();
    EXPECT_TRUE(notation.IsSoundExporting());
    EXPECT_EQ(bridge.CountOf("EndMessage"), 1u) << "the first export's message went";
    RunToEnd();
    EXPECT_EQ(bridge.CountOf("EndMessage"), 2u);
    EXPECT_EQ(notation.playRecord, nullptr);
    EXPECT_NEAR(LengthMs(Platform::ReadSoundFile(first, false)), 500.0, kLengthToleranceMs);
    const double second = LengthMs(Platform::ReadSoundFile(target, false));
    EXPECT_GE(second, 2000.0 - kLengthToleranceMs);
    EXPECT_LE(second, 2000.0 + kLongestTailMs + kLengthToleranceMs);
}

TEST_F(NotationSoundExport, AnExportDuringAPlayStopsThePlayAndDropsTheSongsIdleRecord)
{
    Show("clef 4/4 q@180 q@182 h@188 |");
    notation.Play(kPlayModeNormal);
    TicksFor(300);
    ASSERT_NE(song->playback.cachedPlayRecord, nullptr);
    Export();
    EXPECT_EQ(song->playback.cachedPlayRecord, nullptr) << "the stopped play's record was idle";
    EXPECT_TRUE(notation.IsSoundExporting());
    RunToEnd();
    ExpectEnded();
    const double length = LengthMs(Platform::ReadSoundFile(target, false));
    EXPECT_GE(length, 2000.0 - kLengthToleranceMs);
    EXPECT_LE(length, 2000.0 + kLongestTailMs + kLengthToleranceMs);
}

TEST_F(NotationSoundExport, TheFileBeginsWithTheSongWhateverCountInTheLastPlayHad)
{
    Show("clef 4/4 q@180 q@182 h@188 |");
    bridge.setBarsForNothing(1);
    bridge.Script("GetMetronomeState", true);
    bridge.Script("GetMetronomeVolume", int32_t{100});
    notation.Play(kPlayModeNormal);
    notation.Stop(false);
    ASSERT_EQ(notation.countInLength.load(), 2000u);
    Export();
    ASSERT_TRUE(Eventually([&] { return notation.startTime.load() != 0; }));
    EXPECT_EQ(notation.startTime.load(), notation.clockBase.load()) << "the song's time 0 at the first tick";
    RunToEnd();
    ExpectEnded();
    const Platform::SoundFileContents file = Platform::ReadSoundFile(target);
    EXPECT_GT(Loudness(file, 100, 400), 50.0) << "the first note, at once";
    EXPECT_LE(LengthMs(file), 2000.0 + kLongestTailMs + kLengthToleranceMs);
    EXPECT_EQ(notation.countInLength.load(), 2000u) << "the next play still counts in";
}

TEST_F(NotationSoundExport, ASongWithNothingToPlaySaysSoAndWritesNothing)
{
    for (const char* script : {"clef 4/4", "clef 4/4 -w | -w |"}) {
        SCOPED_TRACE(script);
        std::ofstream(target) << "the old file";
        Show(script);
        bridge.ClearCalls();
        Export();
        EXPECT_FALSE(notation.IsSoundExporting());
        EXPECT_FALSE(notation.playing.load());
        EXPECT_FALSE(notation.beatTimer->IsRunning());
        EXPECT_EQ(notation.playRecord, nullptr);
        EXPECT_EQ(Messages(), std::vector<std::string>{Narrow(SoundPlayRecord::kNothingToPlayMessage)});
        EXPECT_EQ(ReadBytes(target), "the old file");
        EXPECT_FALSE(std::filesystem::exists(target + ".exporting"));
    }
}

TEST_F(NotationSoundExport, TheFileEndsOnceTheLastNoteHasDiedAway)
{
    // A song that ends on a note: its release goes into the file, which ends
    // in silence, within two seconds of the note off.
    Show("clef 4/4 q@180 q@182 h@188 |");
    Export();
    const uint64_t ran = RunToEnd();
    ExpectEnded();
    const Platform::SoundFileContents file = Platform::ReadSoundFile(target);
    ASSERT_TRUE(file.ok);
    const double length = LengthMs(file);
    EXPECT_LE(length, 2000.0 + kLongestTailMs + kLengthToleranceMs);
    EXPECT_LE(ran, static_cast<uint64_t>(2000.0 + kLongestTailMs + kLengthToleranceMs));
    const std::optional<SoundExtent> sound = AudibleExtent(file);
    ASSERT_TRUE(sound);
    EXPECT_GT(sound->toMs, 2000.0) << "the release after the last note off";
    EXPECT_LT(Loudness(file, length - 30.0, length), 32.0) << "no click at the end: below -60 dB";
}

TEST_F(NotationSoundExport, ThePianoIsNotHeardInTheFile)
{
    Show("clef 4/4 q@180 q@182 |");
    Export();
    TicksFor(100);
    ASSERT_TRUE(notation.IsSoundExporting());
    EXPECT_EQ(sampler.StartNote(72, 100, 0, 1, 0), 0u) << "a key played during the export";
    RunToEnd();
    ExpectEnded();
    const uint32_t handle = sampler.StartNote(72, 100, 0, 1, 0);
    EXPECT_NE(handle, 0u) << "the keys sound again after the export";
    sampler.StopNote(handle);
}

TEST_F(NotationSoundExport, AFailedFileSaysWhichAndWhyAndKeepsTheOldFile)
{
    Show("clef 4/4 q@180 q@182 |");
    // As the hub logs it: the quotation marks as their code points.
    const auto failed = [](const std::string& name, const std::string& reason) {
        return "The sound file could not be written to \\u{201c}" + name + "\\u{201d}: " + reason +
               ". Nothing there was changed.";
    };

    // A folder that does not exist: nothing plays.
    target = folder + "missing/export.wav";
    Export();
    EXPECT_FALSE(notation.IsSoundExporting());
    EXPECT_FALSE(notation.playing.load());
    EXPECT_EQ(notation.playRecord, nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{failed("export.wav", "No such file or directory")});
    EXPECT_FALSE(std::filesystem::exists(folder + "missing"));

    // A full disk: the export plays to its end, then says so.
    target = folder + "full.wav";
    std::ofstream(target) << "the old file";
    bridge.ClearCalls();
    {
        const TestSupport::ScopedFileSizeLimit full(4096);
        Export();
        EXPECT_TRUE(notation.IsSoundExporting());
        RunToEnd();
    }
    ExpectEnded();
    EXPECT_EQ(Messages(), (std::vector<std::string>{Narrow(SoundPlayRecord::kExportingMessage),
                                                    failed("full.wav", "File too large")}));
    EXPECT_EQ(ReadBytes(target), "the old file");

    // A write that fails without a word from the system.
    struct FailingSink : Platform::SoundFileSink {
        std::unique_ptr<Platform::SoundFileSink> real = Platform::MakeSndfileSink();
        int writes = 0;
        bool Create(int descriptor, double rate, Platform::SoundFileType type) override
        {
            return real->Create(descriptor, rate, type);
        }
        bool Write(const float* frames, int64_t count) override
        {
            return ++writes != 2 && real->Write(frames, count);
        }
        bool Close() override { return real->Close(); }
    };
    Platform::ScopedSoundFileSinkFactory installed([] { return std::make_unique<FailingSink>(); });
    target = folder + "export.wav";
    std::ofstream(target) << "the old file";
    bridge.ClearCalls();
    Export();
    EXPECT_TRUE(notation.IsSoundExporting());
    RunToEnd();
    ExpectEnded();
    EXPECT_EQ(Messages(), (std::vector<std::string>{Narrow(SoundPlayRecord::kExportingMessage),
                                                    failed("export.wav", "the sound could not be written in full")}));
    EXPECT_EQ(ReadBytes(target), "the old file");
}

TEST_F(NotationSoundExport, WithoutASoundBankTheExportIsRefused)
{
    Platform::MusicDevice silent(Platform::MusicDevice::Options{"", true, kRate});
    sampler.SetDevice(&silent);
    Show("clef 4/4 q@180 |");
    Export();
    EXPECT_FALSE(notation.IsSoundExporting());
    EXPECT_FALSE(notation.playing.load());
    EXPECT_EQ(Messages(), std::vector<std::string>{Narrow(SoundPlayRecord::kNoBankMessage)});
    EXPECT_FALSE(std::filesystem::exists(target));
    sampler.SetDevice(&device);
}

TEST_F(NotationSoundExport, APassagePlayedThreeTimesIsInTheFileThreeTimes)
{
    ShowRepeated(3, "w@186");
    // One pass of the song: three measures.
    {
        PlayRecord onePass;
        onePass.Build(song, kPlayModeNormal);
        EXPECT_EQ(onePass.endTime, 3000);
    }
    Export();
    const uint64_t ran = RunToEnd();
    ExpectEnded();
    const Platform::SoundFileContents file = Platform::ReadSoundFile(target);
    ASSERT_TRUE(file.ok);
    // Measures 1, 2, 2, 2, 3: two seconds longer than one pass, and the
    // last note's release.
    EXPECT_GE(LengthMs(file), 5000.0 - kLengthToleranceMs);
    EXPECT_LE(LengthMs(file), 5000.0 + kLongestTailMs + kLengthToleranceMs);
    EXPECT_GE(ran, 4900u) << "the export did not stop at one pass's end";
    // Each pass of the repeated measure sounds, and the last measure after them.
    for (double at : {1100.0, 2100.0, 3100.0, 4100.0})
        EXPECT_GT(Loudness(file, at, at + 300), 50.0) << "at " << at << " ms";
}

// `fluidsynth -F` plays our MIDI export of the song with the same bank and
// the same synth settings, and its sound must begin and fall silent where
// ours does: both exports unroll the repeats the same way and start at the
// song's beginning (the count-in is 0). The lengths of the two files are
// not compared as such: ours ends at the song's end, as played, while
// fluidsynth goes on past the MIDI file's last note off until every voice
// has finished and then renders two seconds more. So the song ends with
// rests long enough for the last note's release to die away inside the
// song (its last beat ends the performance), and the two are measured to
// where their signal falls silent.
TEST_F(NotationSoundExport, FluidsynthPlayingTheMidiExportSoundsAsLongAsTheWaveFile)
{
    if (!TestSupport::HasTool("fluidsynth"))
        GTEST_SKIP() << "fluidsynth is not installed (Debian package fluidsynth)";
    // An organ: held at full strength until the note off, then a short release.
    ShowRepeated(3, "q@186 -q -h | -w", 20);
    ASSERT_EQ(notation.countInLength.load(), 0u);
    const std::vector<uint8_t> midi = notation.RenderMIDIFile(song);
    ASSERT_FALSE(midi.empty());
    const std::string midiPath = folder + "export.mid";
    {
        std::ofstream out(midiPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(midi.data()), static_cast<std::streamsize>(midi.size()));
    }
    Export();
    RunToEnd();
    ExpectEnded();

    // The music device's settings: its rate, chorus off, FluidSynth's own
    // gain, reverb and polyphony.
    const std::string peerPath = folder + "fluidsynth.wav";
    const TestSupport::ToolRun run = TestSupport::RunTool(
        "fluidsynth -q -n -i -F '" + peerPath + "' -r 44100 -g 0.2 -R 1 -C 0 -o synth.polyphony=256 '" +
        TestSupport::LinkedSoundBank() + "' '" + midiPath + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;

    const Platform::SoundFileContents ours = Platform::ReadSoundFile(target);
    const Platform::SoundFileContents theirs = Platform::ReadSoundFile(peerPath);
    ASSERT_TRUE(ours.ok);
    ASSERT_TRUE(theirs.ok) << run.output;
    EXPECT_EQ(theirs.sampleRate, ours.sampleRate);
    // The performance ends with the last beat, 5750 ms in.
    EXPECT_NEAR(LengthMs(ours), 5750.0, kLengthToleranceMs);
    const std::optional<SoundExtent> ourSound = AudibleExtent(ours);
    const std::optional<SoundExtent> theirSound = AudibleExtent(theirs);
    ASSERT_TRUE(ourSound && theirSound);
    EXPECT_NEAR(ourSound->fromMs, theirSound->fromMs, kLengthToleranceMs) << "where the sound begins";
    EXPECT_NEAR(ourSound->toMs, theirSound->toMs, kLengthToleranceMs) << "where it falls silent";
    // The last note's release died away before our file's end: the whole
    // performance is in it.
    EXPECT_LT(ourSound->toMs, LengthMs(ours) - 100.0);
    EXPECT_GT(ourSound->toMs, 4250.0) << "the last note, after the three passes";
}

} // namespace
