// The material lists of a definition, its range, melody descriptions and
// counterpoint style, and the meter and key lists built from a melody
// description.

#include "activity/definitions/ListEntries.h"
#include "activity/engine/Activity.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/events/EventTable.h"
#include "framework/strings/LocalizedLists.h"
#include "generation/description/MelodyDescription.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/DefinitionEncoder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;
using TestSupport::Big32;
using TestSupport::Concat;
using TestSupport::DefinitionEncoder;
using TestSupport::PutBig16;
using TestSupport::PutBig32;
using TestSupport::Units;
using TestSupport::Words;

namespace {

// Fixture for the reader tests. A test encodes a body as bytes, hands it to a single reader
// through Body and checks the fields the reader left in a local Activity. The closing-step tests
// go through the file readers instead, since the rebuilding of lists from a melody description
// happens there after the chunks are read.
class DefinitionMaterial : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The listener table is reached through static calls and so outlives the test's Activity.
        // Without this, listeners registered under the activity's event ids would still be there
        // for the next test.
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // A body reader run on a heap copy of exactly the body's size.
    static void Body(Activity& activity, void (Activity::*reader)(const uint8_t*, int32_t),
                     const std::vector<uint8_t>& body)
    {
        // An empty body still gets one allocated byte, so the reader receives a usable pointer
        // with a size of 0. The copy has no spare capacity behind it, as a vector might, so a
        // memory checker can notice a read one byte too far.
        auto copy = std::make_unique<uint8_t[]>(body.size() ? body.size() : 1);
        std::copy(body.begin(), body.end(), copy.get());
        (activity.*reader)(copy.get(), static_cast<int32_t>(body.size()));
    }

    // Declared before headless, which takes a reference to it: members are built in this order and
    // destroyed in reverse, so the hub outlives the set-up that uses it.
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
};

// A 'V7CL' entry of 88 bytes: type, pitches, 32 name units, root, voicing,
// note value, answer id, play type.
std::vector<uint8_t> ChordV7(uint16_t type, uint16_t firstPitch, uint16_t root, const std::u16string& name)
{
    // Offsets in the entry: type 0, pitches 2 to 13, name 14 to 77, root 78, voicing 80, note
    // value 82, answer id 84, play type 86. That is 2 + 12 + 64 + 10 = 88 bytes, all values
    // big-endian.
    std::vector<uint8_t> e;
    PutBig16(e, type);
    // The six pitches rise by one, so a first pitch of 60 gives 60 to 65 and a reader that mixes
    // up their order shows.
    for (uint16_t i = 0; i < 6; ++i)
        PutBig16(e, static_cast<uint16_t>(i == 0 ? firstPitch : firstPitch + i));
    // A short name is filled with zeros and a long one is cut at 32 units, which keeps the entry
    // at 88 bytes for any name.
    for (size_t i = 0; i < 32; ++i)
        PutBig16(e, i < name.size() ? name[i] : 0);
    // The answer id is a fixed 99, far from any position in these short lists, so a test can tell
    // a number the reader assigned from the stored one.
    for (uint16_t v : {root, uint16_t{2}, uint16_t{35}, uint16_t{99}, uint16_t{1}})
        PutBig16(e, v);
    return e;
}

// A 'UCLs' entry of 86 bytes with its presentation code and answer id.
std::vector<uint8_t> ChordV6(uint16_t type, uint16_t presentation, uint16_t answer)
{
    // The tail is one word shorter than in the 'V7CL' entry: a single presentation code stands
    // where note value and play type were separate, hence 2 + 12 + 64 + 8 = 86 bytes.
    std::vector<uint8_t> e;
    PutBig16(e, type);
    for (uint16_t i = 0; i < 6; ++i)
        PutBig16(e, static_cast<uint16_t>(40 + i));
    for (size_t i = 0; i < 32; ++i)
        PutBig16(e, 0);
    // The root is 0 here, so the reader has to fall back to the first pitch, 40.
    for (uint16_t v : {uint16_t{0}, uint16_t{1}, presentation, answer})
        PutBig16(e, v);
    return e;
}

// A 'CdLs' entry of 54 bytes with an 8-bit name.
std::vector<uint8_t> ChordOld(uint16_t type, const std::string& name, uint16_t answer)
{
    // The name takes 32 bytes instead of 64, which gives 2 + 12 + 32 + 8 = 54 bytes.
    std::vector<uint8_t> e;
    PutBig16(e, type);
    for (uint16_t i = 0; i < 6; ++i)
        PutBig16(e, static_cast<uint16_t>(50 + i));
    for (size_t i = 0; i < 32; ++i)
        e.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    // The root is 7 and not 0, so it must survive the reading although the first pitch is 50.
    for (uint16_t v : {uint16_t{7}, uint16_t{3}, uint16_t{0}, answer})
        PutBig16(e, v);
    return e;
}

// An interval entry of 72 bytes.
std::vector<uint8_t> Interval(int16_t code, int16_t answer, const std::u16string& name)
{
    std::vector<uint8_t> e;
    // Code and answer are signed but written as 16-bit patterns: a code of -7 goes out as 0xFFF9,
    // and the reader must take it back as signed. With these four words and 64 name bytes the
    // entry has 72 bytes.
    for (uint16_t v : {static_cast<uint16_t>(code), uint16_t{4}, static_cast<uint16_t>(answer), uint16_t{34}})
        PutBig16(e, v);
    for (size_t i = 0; i < 32; ++i)
        PutBig16(e, i < name.size() ? name[i] : 0);
    return e;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    // Keeps the low 8 bits of a value. A 16-bit field is spelled high byte first, so 0, 1 stands
    // for 1.
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// A 72-byte 'MDs7' body with the key mask at 56 and the meter mask at 60.
std::vector<uint8_t> MelodyBody(uint32_t keys, uint32_t meters)
{
    // The 56 zero bytes put the key mask at 56 to 59 and the meter mask at 60 to 63; the resize
    // below adds zeros up to 72. The masks are then the body's sole nonzero content.
    std::vector<uint8_t> body(56, 0);
    PutBig32(body, keys);
    PutBig32(body, meters);
    body.resize(72, 0);
    return body;
}

// ---- chords --------------------------------------------------------------------------

TEST_F(DefinitionMaterial, ChordListsEndAtAnInvalidTypeAndNumberTheirAnswers)
{
    Activity activity;
    ChordEntry practiced;
    // The practice list holds raw pointers to chord entries. A reader that replaces the entries
    // must empty this list too, or it would keep pointers to entries that are gone.
    activity.practice.practiceChordList.push_back(&practiced);
    // Type 1000 is accepted although 73 is not, so validity is no plain upper limit. The entry of
    // type 2 after 73 is valid in itself and shows that the reader stops there instead of
    // skipping.
    const std::vector<uint8_t> body = Concat(Concat(Concat(ChordV7(1, 60, 0, u"C"), ChordV7(1000, 62, 5, u"D")),
                                                    ChordV7(73, 64, 0, u"x")),
                                             ChordV7(2, 66, 0, u"y"));
    Body(activity, &Activity::ReadChordListV7, body);
    ASSERT_EQ(activity.playBar.chordChoices.size(), 2u) << "type 73 ends the list";
    EXPECT_TRUE(activity.practice.practiceChordList.empty()) << "it pointed into the old list";
    const ChordEntry& first = *activity.playBar.chordChoices[0];
    EXPECT_EQ(first.root, 60) << "a root of 0 takes the first pitch";
    // Last of the six pitches: 60 + 5.
    EXPECT_EQ(first.pitches[5], 65);
    EXPECT_EQ(first.displayName[0], u'C');
    EXPECT_EQ(first.voicing, 2);
    EXPECT_EQ(first.noteValue, 35);
    EXPECT_EQ(first.playType, 1);
    EXPECT_EQ(first.answerId, 1) << "the stored 99 is replaced";
    // The stored root 5 stays although the first pitch is 62; the fallback is for a root of 0.
    EXPECT_EQ(activity.playBar.chordChoices[1]->root, 5);
    // The numbers follow the list position from 1, so the second chord gets 2.
    EXPECT_EQ(activity.playBar.chordChoices[1]->answerId, 2);

    // An entry cut by the body's end ends the list.
    Body(activity, &Activity::ReadChordListV7, std::vector<uint8_t>(body.begin(), body.begin() + 88 + 87));
    // 88 + 87 = 175 bytes are one short of two entries, so the second is dropped whole. The size
    // going from 2 to 1 also shows that a new read replaces the list instead of adding to it.
    EXPECT_EQ(activity.playBar.chordChoices.size(), 1u);
}

TEST_F(DefinitionMaterial, OlderChordListsTakeTheirPresentation)
{
    Activity activity;
    // This form has four head bytes before the entries. The last entry has type 0, which ends the
    // list, so two of the three are kept.
    Body(activity, &Activity::ReadChordListV6,
         Concat(Concat(Concat(Big32(0), ChordV6(3, 305, 7)), ChordV6(4, 299, 8)), ChordV6(0, 300, 9)));
    ASSERT_EQ(activity.playBar.chordChoices.size(), 2u);
    // Presentation 305 is split by the reader into note value 34 and play type 2; 299, checked
    // below, gives 0 for both.
    EXPECT_EQ(activity.playBar.chordChoices[0]->noteValue, 34);
    EXPECT_EQ(activity.playBar.chordChoices[0]->playType, 2);
    // The stored answer id is kept here. The 'V7CL' reader would have numbered this chord 1.
    EXPECT_EQ(activity.playBar.chordChoices[0]->answerId, 7);
    EXPECT_EQ(activity.playBar.chordChoices[0]->root, 40);
    EXPECT_EQ(activity.playBar.chordChoices[1]->noteValue, 0);
    EXPECT_EQ(activity.playBar.chordChoices[1]->playType, 0);

    // 'CdLs': a stray word is passed over two bytes at a time; names are 8-bit.
    Body(activity, &Activity::ReadChordList,
         Concat(Concat(Big32(0), Words({0})), ChordOld(5, std::string("I\xD5m") + std::string(40, 'z'), 3)));
    // After the four head bytes stands a zero word where a type is expected. Stepping two bytes
    // brings the reader to type 5; taking the 0 as the end would leave the list empty.
    ASSERT_EQ(activity.playBar.chordChoices.size(), 1u);
    const ChordEntry& old = *activity.playBar.chordChoices[0];
    EXPECT_EQ(old.chordType, 5);
    // Byte 0xD5 comes out as a plain apostrophe, so 8-bit names are converted through a character
    // table. Widening the byte alone would give U+00D5.
    EXPECT_EQ(old.displayName[1], u'\'');
    // The name given has 3 + 40 = 43 characters and ChordOld stores 32 of them. The reader keeps
    // indexes 0 to 29, so the two last stored characters are lost as well.
    EXPECT_EQ(old.displayName[29], u'z');
    EXPECT_EQ(old.displayName[30], 0) << "at most 30 characters";
    EXPECT_EQ(old.root, 7);
    EXPECT_EQ(old.answerId, 3);
    EXPECT_EQ(old.noteValue, 33);
    EXPECT_EQ(old.playType, 1);
}

// ---- intervals -----------------------------------------------------------------------

TEST_F(DefinitionMaterial, IntervalListsSkipZeroCodes)
{
    Activity activity;
    IntervalListEntry practiced;
    // As with the chords, a raw pointer into the old list that the reader has to drop.
    activity.practice.practiceIntervalList.push_back(&practiced);
    // The head is two words, the first being the number of intervals per question. The zero word
    // between the two 72-byte entries is stepped over, so a code of 0 does not end this list.
    Body(activity, &Activity::ReadIntervalListV71,
         Concat(Concat(Concat(Words({3, 0xFFFF}), Interval(5, 1, u"Fourth")), Words({0})), Interval(-7, 2, u"Fifth")));
    EXPECT_EQ(activity.playBar.intervalsPerQuestion, 3);
    EXPECT_TRUE(activity.practice.practiceIntervalList.empty());
    ASSERT_EQ(activity.question.intervalList.size(), 2u);
    EXPECT_EQ(activity.question.intervalList[0]->name, L"Fourth");
    EXPECT_EQ(activity.question.intervalList[0]->flags, 4);
    EXPECT_EQ(activity.question.intervalList[0]->noteCode, 34);
    // Stored as 0xFFF9 and read back with its sign.
    EXPECT_EQ(activity.question.intervalList[1]->intervalCode, -7);
    EXPECT_EQ(activity.question.intervalList[1]->answerNumber, 2);

    // Without the head; the count stays.
    Body(activity, &Activity::ReadIntervalListV7, Interval(2, 1, u"Second"));
    // This form starts directly with an entry and has no place for a count, so the 3 from the read
    // before must not be reset.
    EXPECT_EQ(activity.playBar.intervalsPerQuestion, 3);
    ASSERT_EQ(activity.question.intervalList.size(), 1u);
    EXPECT_EQ(activity.question.intervalList[0]->intervalCode, 2);

    // The oldest form: 6-byte entries with the names of list 3100.
    Body(activity, &Activity::ReadIntervalList, Words({0, 0, 0, 4, 1, 2}));
    // After two head words the third 0 is skipped as an empty code. The entry is then 4, 1, 2,
    // with the code first and the answer last.
    ASSERT_EQ(activity.question.intervalList.size(), 1u);
    EXPECT_EQ(activity.question.intervalList[0]->intervalCode, 4);
    EXPECT_EQ(activity.question.intervalList[0]->answerNumber, 2);
    // A 6-byte entry has no room for a note code, so the reader supplies 33 itself.
    EXPECT_EQ(activity.question.intervalList[0]->noteCode, 33);
    EXPECT_EQ(activity.question.intervalList[0]->name, GetLocalizedListString(3100, 4));
}

// ---- scales, keys, meters, clefs, start pitches ----------------------------------------

TEST_F(DefinitionMaterial, ScaleListsKeepTheirEntries)
{
    Activity activity;
    // The leading word is the number of records to read. A record is code, direction flags and a
    // 16-bit answer, then 64 name bytes, 68 in all.
    std::vector<uint8_t> body = Words({3});
    body = Concat(body, Bytes({2, 3, 0, 1}));
    std::vector<uint8_t> name = Units(u"Minor");
    // The name field has a fixed width; without the padding the next record would be read from the
    // wrong offset.
    name.resize(64, 0);
    body = Concat(body, name);
    std::vector<uint8_t> unnamed(64, 0);
    body = Concat(Concat(body, Bytes({0, 1, 0, 2})), unnamed); // scale 0: read, not kept
    body = Concat(Concat(body, Bytes({9, 1, 0, 3})), Units(u"Do", false)); // a name cut by the body's end
    Body(activity, &Activity::ReadScaleListV7, body);
    // The count of 3 covers records read, not records kept: the one with scale 0 uses up a turn
    // but leaves no entry.
    ASSERT_EQ(activity.playBar.scaleCandidates.size(), 2u);
    EXPECT_EQ(activity.playBar.scaleCandidates[0].scaleCode, 2);
    EXPECT_EQ(activity.playBar.scaleCandidates[0].directionFlags, 3);
    EXPECT_EQ(activity.playBar.scaleCandidates[0].answerNumber, 1);
    EXPECT_EQ(activity.playBar.scaleCandidates[0].name, L"Minor");
    EXPECT_EQ(activity.playBar.scaleCandidates[1].scaleCode, 9);
    // The last name has just two units instead of 32. The reader takes what is there and keeps the
    // entry, unlike the chord readers, which drop a cut one.
    EXPECT_EQ(activity.playBar.scaleCandidates[1].name, L"Do");

    // A count below 1 reads nothing.
    Body(activity, &Activity::ReadScaleListV7, Concat(Words({0}), Bytes({1, 1, 0, 1})));
    // The reader returns before it clears anything, so the two scales of the previous read are
    // still there.
    EXPECT_EQ(activity.playBar.scaleCandidates.size(), 2u);

    // The older form has four head bytes and 4-byte records without names. The names come from
    // list 3600 at the scale's code, so code 4 takes string 4.
    Body(activity, &Activity::ReadScaleList, Concat(Words({0, 0}), Bytes({4, 2, 0, 1, 1, 1, 0, 2})));
    ASSERT_EQ(activity.playBar.scaleCandidates.size(), 2u);
    EXPECT_EQ(activity.playBar.scaleCandidates[0].scaleCode, 4);
    EXPECT_EQ(activity.playBar.scaleCandidates[0].name, GetLocalizedListString(3600, 4));
}

TEST_F(DefinitionMaterial, KeyMeterClefAndPitchListsEndAtTheirZero)
{
    Activity activity;
    // Pairs of scale and key signature after four head bytes. The pair 0, 0 ends the list, so the
    // pair 1, 5 behind it is not reached.
    Body(activity, &Activity::ReadKeyList, Concat(Big32(0), Bytes({1, 0, 2, 3, 0, 0, 1, 5})));
    ASSERT_EQ(activity.playBar.allowedKeys.size(), 2u);
    EXPECT_EQ(activity.playBar.allowedKeys[1].scale, 2);
    EXPECT_EQ(activity.playBar.allowedKeys[1].keySignature, 3);

    // A meter the timing code refuses (denominator 3) is left out.
    Body(activity, &Activity::ReadMeterList,
         Concat(Big32(0), Bytes({3, 4, 3, 16, 5, 3, 5, 16, 6, 8, 2, 24, 0, 4, 4, 16, 2, 2, 2, 32})));
    // Rows are numerator, denominator, beats and beat length in 64ths. 3/4 and 6/8 are kept, 5/3
    // is passed over, and the row with numerator 0 ends the list before 2/2. A refused row and a
    // zero row therefore act differently.
    ASSERT_EQ(activity.playBar.meterList.size(), 2u);
    // 6/8 has two beats of a dotted quarter, 16 + 8 = 24 sixty-fourths.
    EXPECT_EQ(activity.playBar.meterList[1].beatValueIn64ths, 24);

    // Pairs of offset and number, again ended by a zero pair, so the last 14, 2 is not read.
    Body(activity, &Activity::ReadClefList, Concat(Big32(0), Bytes({14, 1, 2, 3, 0, 0, 14, 2})));
    ASSERT_EQ(activity.playBar.allowedClefs.size(), 2u);
    EXPECT_EQ(activity.playBar.allowedClefs[1].offset, 2);
    EXPECT_EQ(activity.playBar.allowedClefs[1].number, 3);

    // Thirty start pitches keep the first 25.
    std::vector<uint16_t> words = {0, 0};
    // Entries of three words: pitch 101 to 130, a running number, and 0xFFFF as the answer value.
    for (uint16_t i = 1; i <= 30; ++i)
        for (uint16_t v : {static_cast<uint16_t>(100 + i), i, static_cast<uint16_t>(0xFFFF)})
            words.push_back(v);
    Body(activity, &Activity::ReadPitchEntryList, Words(words));
    ASSERT_EQ(activity.playBar.startPitchList.size(), 25u);
    // Index 24 is the 25th entry, 100 + 25, so the limit drops the end of the list and not its
    // start.
    EXPECT_EQ(activity.playBar.startPitchList[24].pitch, 125);
    // 0xFFFF is read as a signed 16-bit value.
    EXPECT_EQ(activity.playBar.startPitchList[0].answerValue, -1);

    // Bodies of 4 bytes change nothing.
    Body(activity, &Activity::ReadKeyList, Big32(0));
    Body(activity, &Activity::ReadClefList, Big32(0));
    // Four bytes are just the head. The readers leave before clearing, so a body without entries
    // does not empty a list.
    EXPECT_EQ(activity.playBar.allowedKeys.size(), 2u);
    EXPECT_EQ(activity.playBar.allowedClefs.size(), 2u);
}

// ---- range and melody descriptions -----------------------------------------------------

TEST_F(DefinitionMaterial, RangeBytesBeyondTheBodyAreZero)
{
    Activity activity;
    activity.GetMelodyDescription();
    // Counted after the description has been fetched, so that a hand-over made by that call is not
    // mistaken for one made by the range reader.
    const size_t handed = bridge.CountOf("SetMelodyDescription");
    // The first four bytes are passed over and the range starts at offset 4. Of its four bytes the
    // body holds 3 and 4; the two missing ones count as 0 and are not read.
    Body(activity, &Activity::ReadRangeLimits, Bytes({9, 9, 9, 9, 3, 4}));
    EXPECT_EQ(activity.playBar.exampleRange, (RangeDefinition{3, 4, 0, 0}));
    // The range is kept in two places, the play bar and the melody description. Both must agree,
    // and the changed description goes to the hub once more.
    EXPECT_EQ(activity.music.melodyDescription->range, (RangeDefinition{3, 4, 0, 0}));
    EXPECT_EQ(bridge.CountOf("SetMelodyDescription"), handed + 1);
    // An empty body changes nothing.
    Body(activity, &Activity::ReadRangeLimits, {});
    EXPECT_EQ(activity.playBar.exampleRange, (RangeDefinition{3, 4, 0, 0}));
}

TEST_F(DefinitionMaterial, MelodyDescriptionsBuildTheMeterList)
{
    Activity activity;
    // One key and one start pitch are put in beforehand to show that reading a description empties
    // both lists.
    activity.playBar.allowedKeys.push_back(KeyDefinition{});
    activity.playBar.startPitchList.push_back({60, 0, 1});
    Body(activity, &Activity::ReadMelodyDescription, MelodyBody(0, (1u << 8) | (1u << 12) | (1u << 14)));
    ASSERT_NE(activity.music.melodyDescription, nullptr);
    EXPECT_EQ(activity.identity.melodyDescriptionGiven, 1);
    EXPECT_TRUE(activity.playBar.allowedKeys.empty());
    EXPECT_TRUE(activity.playBar.startPitchList.empty());
    // Each set bit gives one entry, in rising bit order. Bit 12 still yields an entry, a 4/4 in
    // place of the missing row, so the list has as many entries as the mask has bits here.
    ASSERT_EQ(activity.playBar.meterList.size(), 3u);
    EXPECT_EQ(activity.playBar.meterList[0], (MeterDefinition{4, 4, 4, 16}));
    EXPECT_EQ(activity.playBar.meterList[1], (MeterDefinition{4, 4, 4, 16})) << "bit 12 has no row";
    // 3/8 counts as one beat of three eighths, 3 * 8 = 24 sixty-fourths.
    EXPECT_EQ(activity.playBar.meterList[2], (MeterDefinition{3, 8, 1, 24}));
    EXPECT_NE(activity.music.melodyDescription->rhythm, 501);

    // A meter the student chose stays.
    activity.music.meterFixed = 1;
    activity.music.melodyDescription->allowedMeters = 1;
    activity.BuildMeterList();
    // The mask was just set to 1, a single bit. A rebuild would leave one meter, so a size of 3
    // proves that the fixed meter stopped it.
    EXPECT_EQ(activity.playBar.meterList.size(), 3u);
}

TEST_F(DefinitionMaterial, SomeActivitiesTakeRhythm501)
{
    for (const uint32_t id : {0x12C62589u, 0x1BEFC175u, 0x1C0582ECu}) {
        Activity activity;
        activity.identity.activityId = id;
        // The body is zero throughout, so the 501 can come from nowhere but the id. The id has to
        // be set before the read, because the reader looks at it.
        Body(activity, &Activity::ReadMelodyDescription, MelodyBody(0, 0));
        EXPECT_EQ(activity.music.melodyDescription->rhythm, 501) << std::hex << id;
    }
    // By the activity's own id, not the effective one.
    Activity derived;
    derived.identity.activityId = 5;
    // Here the id that would give 501 stands in the subactivity field, while the activity's own id
    // is 5.
    derived.identity.subactivityId = 0x12C62589;
    Body(derived, &Activity::ReadMelodyDescription, MelodyBody(0, 0));
    EXPECT_NE(derived.music.melodyDescription->rhythm, 501);
}

TEST_F(DefinitionMaterial, KeyListFollowsTheKeyMask)
{
    Activity activity;
    Body(activity, &Activity::ReadMelodyDescription, MelodyBody((1u << 0) | (1u << 3) | (1u << 9) | (1u << 20), 0));
    // The key list needs this separate call, whereas the meter list is already built by the
    // description reader.
    activity.BuildAllowedKeyList();
    ASSERT_EQ(activity.playBar.allowedKeys.size(), 3u) << "bit 20 names no key";
    EXPECT_EQ(activity.playBar.allowedKeys[0].keySignature, 0);
    EXPECT_EQ(activity.playBar.allowedKeys[1].keySignature, 3);
    // Bit 9 gives key signature 10, so a bit's number is not always its signature. Unlike an
    // unknown meter bit, key bit 20 adds no entry at all.
    EXPECT_EQ(activity.playBar.allowedKeys[2].keySignature, 10);
    EXPECT_EQ(activity.playBar.allowedKeys[2].scale, 1);

    activity.music.keyFixed = 1;
    // A mask of 1 would build a list of one key, so the unchanged 3 shows that the build left the
    // list alone.
    activity.music.melodyDescription->allowedKeys = 1;
    activity.BuildAllowedKeyList();
    EXPECT_EQ(activity.playBar.allowedKeys.size(), 3u) << "a key the student chose stays";
}

TEST_F(DefinitionMaterial, ClosingStepsRebuildTheKeyList)
{
    {
        // Without a description from the definition the key list read stays.
        const std::vector<uint8_t> alone = DefinitionEncoder().Chunk("KyLs", Concat(Big32(0), Bytes({2, 5}))).bytes;
        Activity activity;
        activity.ReadActivityFile(alone.data(), static_cast<int32_t>(alone.size()));
        EXPECT_EQ(activity.playBar.allowedKeys.size(), 1u);
    }
    const std::vector<uint8_t> keys = Concat(Big32(0), Bytes({2, 5}));
    const std::vector<uint8_t> file =
        DefinitionEncoder().Chunk("MDs7", MelodyBody(1u << 2, 0)).Chunk("KyLs", keys).bytes;
    {
        // The file reader rebuilds it from the description over the list read.
        Activity activity;
        activity.ReadActivityFile(file.data(), static_cast<int32_t>(file.size()));
        ASSERT_EQ(activity.playBar.allowedKeys.size(), 1u);
        // The chunk gave scale 2 with signature 5; mask bit 2 gives scale 1 with signature 2. The
        // rebuild thus runs after the last chunk and replaces what was read.
        EXPECT_EQ(activity.playBar.allowedKeys[0].keySignature, 2);
        EXPECT_EQ(activity.playBar.allowedKeys[0].scale, 1);
    }
    {
        // Laid over the activity, a list it holds stays.
        Activity activity;
        activity.GetMelodyDescription()->allowedKeys = 1u << 4;
        // Set by hand, as reading a description chunk would do; without it the closing step would
        // not build keys from the mask.
        activity.identity.melodyDescriptionGiven = 1;
        const std::vector<uint8_t> chunks = DefinitionEncoder().Chunk("KyLs", keys).bytes;
        activity.ApplyDefinitionChunks(chunks.data(), static_cast<uint32_t>(chunks.size()));
        ASSERT_EQ(activity.playBar.allowedKeys.size(), 1u);
        EXPECT_EQ(activity.playBar.allowedKeys[0].keySignature, 5);
        activity.playBar.allowedKeys.clear();
        // No chunks at all, yet the closing step still runs. The list is now empty, so it is
        // filled from mask bit 4, giving signature 4.
        activity.ApplyDefinitionChunks(nullptr, 0);
        ASSERT_EQ(activity.playBar.allowedKeys.size(), 1u);
        EXPECT_EQ(activity.playBar.allowedKeys[0].keySignature, 4);
    }
}

// ---- counterpoint style ----------------------------------------------------------------

std::vector<uint8_t> StyleBody(size_t length)
{
    // Layout: four head bytes, ten rule words from 4 to 43, an eleventh word at 44 and the name
    // from 48. The rule words are numbered, 0x481 to 0x48A, and all carry the bits 0x400 and 0x80
    // that some activities clear.
    std::vector<uint8_t> body = Words({0, 0});
    for (uint32_t i = 1; i <= 10; ++i)
        PutBig32(body, i | 0x480u);
    PutBig32(body, 0xABCD);
    const std::vector<uint8_t> name = Units(u"Mine");
    body.insert(body.end(), name.begin(), name.end());
    body.resize(length, 0);
    return body;
}

TEST_F(DefinitionMaterial, StyleTakesItsWordsAndName)
{
    Activity activity;
    activity.identity.activityId = 0x77;
    Body(activity, &Activity::ReadCounterpointStyle, StyleBody(100));
    ASSERT_NE(activity.music.counterpointStyleRecord, nullptr);
    const CounterpointStyleRecord& record = *activity.music.counterpointStyleRecord;
    EXPECT_EQ(record.ruleWords[0], 1u | 0x480u);
    EXPECT_EQ(record.ruleWords[9], 10u | 0x480u);
    EXPECT_EQ(record.word10, 0xABCDu);
    // The four letters are in the body, but the name is taken as a whole field of 64 bytes: 48 +
    // 64 = 112, and 100 falls short.
    EXPECT_EQ(record.name[0], 0) << "100 bytes hold no name";
    EXPECT_EQ(record.activityId, 0x77u);
    EXPECT_EQ(activity.GetCounterpointStyle()->GetIndependenceExceptions(), 10u | 0x480u);

    Body(activity, &Activity::ReadCounterpointStyle, StyleBody(112));
    // Fetched again through the activity, since the earlier reference would dangle if the second
    // read put a new record in place.
    EXPECT_EQ(activity.music.counterpointStyleRecord->name[0], u'M');
}

TEST_F(DefinitionMaterial, SomeActivitiesAdjustTheirStyle)
{
    struct Case {
        uint32_t id;
        uint32_t independenceExceptions, dissonanceRules;
    };
    // These are words 9 and 4 as StyleBody writes them, 0x48A and 0x485. Clearing 0x480 leaves
    // 0x00A, clearing 0x400 leaves 0x08A, and adding 0x200000 gives 0x200485. The last case, an
    // ordinary id, keeps both as stored.
    const uint32_t exceptions = 10u | 0x480u, dissonance = 5u | 0x480u;
    for (const Case& c : {Case{0xF2E49AE2, exceptions & ~0x480u, dissonance},
                          Case{0xF3E039D1, exceptions & ~0x400u, dissonance | 0x200000u},
                          Case{0xF420FA68, exceptions & ~0x400u, dissonance}, Case{0x1234, exceptions, dissonance}}) {
        Activity activity;
        activity.identity.activityId = c.id;
        Body(activity, &Activity::ReadCounterpointStyle, StyleBody(112));
        const CounterpointStyleRecord& record = *activity.music.counterpointStyleRecord;
        EXPECT_EQ(record.ruleWords[9], c.independenceExceptions) << std::hex << c.id;
        EXPECT_EQ(record.ruleWords[4], c.dissonanceRules) << std::hex << c.id;
        // The style object must hold the adjusted word too, so the change cannot be made to the
        // record alone after the style was given its rules.
        EXPECT_EQ(activity.GetCounterpointStyle()->GetDissonanceRules(), c.dissonanceRules) << std::hex << c.id;
    }
}

// ---- robustness ------------------------------------------------------------------------

TEST_F(DefinitionMaterial, EveryBodyCutAtEveryLengthStaysInside)
{
    using Reader = void (Activity::*)(const uint8_t*, int32_t);
    // Bodies the readers accept, so that the cuts fall at all stages of a normal read: in the
    // head, inside an entry, in a name and between entries.
    const std::pair<Reader, std::vector<uint8_t>> bodies[] = {
        {&Activity::ReadChordListV7, Concat(ChordV7(1, 60, 0, u"C"), ChordV7(2, 61, 0, u"D"))},
        {&Activity::ReadChordListV6, Concat(Big32(0), ChordV6(3, 301, 1))},
        {&Activity::ReadChordList, Concat(Concat(Big32(0), Words({0})), ChordOld(5, "Name", 1))},
        {&Activity::ReadIntervalListV71, Concat(Words({1, 0xFFFF}), Interval(3, 1, u"Third"))},
        {&Activity::ReadIntervalListV7, Interval(3, 1, u"Third")},
        {&Activity::ReadIntervalList, Words({0, 0, 0, 4, 1, 2})},
        {&Activity::ReadScaleListV7, Concat(Concat(Words({2}), Bytes({1, 1, 0, 1})), Units(u"Major"))},
        {&Activity::ReadScaleList, Concat(Big32(0), Bytes({1, 1, 0, 1}))},
        {&Activity::ReadKeyList, Concat(Big32(0), Bytes({1, 2, 1, 3}))},
        {&Activity::ReadMeterList, Concat(Big32(0), Bytes({3, 4, 3, 16}))},
        {&Activity::ReadClefList, Concat(Big32(0), Bytes({14, 1}))},
        {&Activity::ReadPitchEntryList, Words({0, 0, 60, 1, 2})},
        {&Activity::ReadRangeLimits, Bytes({0, 0, 0, 0, 1, 2, 3, 4})},
        {&Activity::ReadMelodyDescription, MelodyBody(3, 3)},
        {&Activity::ReadMelodyDescriptionV6, MelodyBody(3, 3)},
        {&Activity::ReadNewMelodyDescription, MelodyBody(3, 3)},
        {&Activity::ReadOldMelodyDescription, MelodyBody(3, 3)},
        {&Activity::ReadCounterpointStyle, StyleBody(112)},
    };
    // No value is checked; the test passes if no run crashes or reads outside its copy. Cut 0 is
    // the empty body and the last cut the whole one, so a body of 176 bytes gives 177 runs.
    for (const auto& [reader, body] : bodies)
        for (size_t cut = 0; cut <= body.size(); ++cut) {
            // A new activity for every cut, so that nothing left by a longer or shorter body
            // changes the path the reader takes.
            Activity activity;
            Body(activity, reader, std::vector<uint8_t>(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut)));
        }
}

} // namespace
