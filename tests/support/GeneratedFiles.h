#pragma once
// Long generated files of the three imported formats, for the import
// benchmarks and the tests that compare ways of reading them: a MIDI file of
// tracks, an ABC tune of voices taking turns every four bars (the odd ones in
// the bass clef) and a MusicXML part with a syllable under every note, all
// in 4/4 with quarters, eighths and halves in a four-measure cycle; and an
// ABC tune that gives its meter again and again. Header only: the
// benchmarks use it too.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

namespace GeneratedParts {

// One measure of a four-measure cycle: note lengths in eighths.
inline const std::vector<int>& MeasureRhythm(int measure)
{
    static const std::vector<int> kCycle[4] = {{2, 2, 2, 2}, {1, 1, 1, 1, 2, 2}, {4, 2, 2}, {1, 1, 2, 1, 1, 2}};
    return kCycle[measure % 4];
}

// A diatonic step of the voice's line, 0 to 13 over two octaves.
inline int Step(int voice, int measure, int note) { return (voice * 3 + measure * 2 + note * 5) % 14; }

// ---- MIDI ----

inline void PutVariableLength(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[5];
    int count = 0;
    do {
        bytes[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value);
    while (count > 1)
        out.push_back(static_cast<uint8_t>(bytes[--count] | 0x80));
    out.push_back(bytes[0]);
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void PutTrack(std::vector<uint8_t>& out, const std::vector<uint8_t>& body)
{
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutU32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace GeneratedParts

inline std::vector<uint8_t> GeneratedMidiFile(int tracks, int measures)
{
    using namespace GeneratedParts;
    constexpr int kDivision = 480;
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    out.push_back(static_cast<uint8_t>((tracks + 1) >> 8));
    out.push_back(static_cast<uint8_t>(tracks + 1));
    out.push_back(kDivision >> 8);
    out.push_back(kDivision & 0xFF);
    // The conductor track: tempo, 4/4 and one sharp.
    PutTrack(out, {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xFF, 0x59, 2, 1, 0, 0, 0xFF, 0x2F, 0});
    static const int kScale[14] = {0, 2, 4, 6, 7, 9, 11, 12, 14, 16, 18, 19, 21, 23};
    for (int t = 0; t < tracks; ++t) {
        const uint8_t channel = static_cast<uint8_t>(t < 9 ? t : t + 1 > 15 ? 15 : t + 1);
        const int low = (t % 2) ? 36 : 60;
        std::vector<uint8_t> body = {0, 0xFF, 0x03, 5, 'V', 'o', 'i', 'c', 'e'};
        for (int m = 0; m < measures; ++m) {
            const std::vector<int>& rhythm = MeasureRhythm(m);
            for (size_t n = 0; n < rhythm.size(); ++n) {
                const auto key = static_cast<uint8_t>(low + kScale[Step(t, m, static_cast<int>(n))]);
                body.insert(body.end(), {0, static_cast<uint8_t>(0x90 | channel), key, 80});
                PutVariableLength(body, static_cast<uint32_t>(rhythm[n] * kDivision / 2));
                body.insert(body.end(), {static_cast<uint8_t>(0x80 | channel), key, 0});
            }
        }
        body.insert(body.end(), {0, 0xFF, 0x2F, 0});
        PutTrack(out, body);
    }
    return out;
}

// ---- ABC ----

namespace GeneratedParts {

inline std::string AbcNote(int step, int eighths, bool low)
{
    static const char kLetters[] = "CDEFGAB";
    std::string note(1, kLetters[step % 7]);
    if (step >= 7)
        note[0] = static_cast<char>(note[0] - 'A' + 'a');
    if (low)
        note += ',';
    if (eighths > 1)
        note += std::to_string(eighths);
    return note;
}

} // namespace GeneratedParts

inline std::string GeneratedAbcTune(int voices, int measures)
{
    using namespace GeneratedParts;
    std::string text = "X:1\nT:Generated tune\nM:4/4\nL:1/8\nK:G\n";
    // The voices take turns every four bars, as tunes are written.
    for (int start = 0; start < measures; start += 4) {
        for (int v = 0; v < voices; ++v) {
            text += "V:" + std::to_string(v + 1) + ((v % 2) ? " clef=bass\n" : "\n");
            for (int m = start; m < start + 4 && m < measures; ++m) {
                const std::vector<int>& rhythm = MeasureRhythm(m);
                for (size_t n = 0; n < rhythm.size(); ++n) {
                    text += AbcNote(Step(v, m, static_cast<int>(n)), rhythm[n], v % 2);
                    // Eighths of one beat stand together, so they are beamed.
                    if (rhythm[n] != 1 || n % 2 == 1)
                        text += ' ';
                }
                text += "|";
            }
            text += "\n";
        }
    }
    return text;
}

// A tune of so many bars of three eighths in 3/8 with an inline "[M:3/8]"
// every 50 bars, four bars a line, each line with its lyric line under it;
// with `barStartsLines` each line also opens with a bar line, which the
// timing drops as the second of two in a row. A bar of 3/8 is one beat, so
// the longest song holds some 32,000 bars.
inline std::string GeneratedAbcTuneWithMeterFields(int bars, bool barStartsLines)
{
    std::string text = "X:1\nT:Meter fields\nM:3/8\nL:1/8\nK:G\n";
    std::string music;
    std::string words;
    for (int bar = 0; bar < bars; ++bar) {
        if (music.empty() && barStartsLines)
            music = "|";
        if (bar % 50 == 0)
            music += "[M:3/8]";
        music += bar % 2 ? "dcB|" : "GAB|";
        words += "la li lo ";
        if (bar % 4 == 3 || bar + 1 == bars) {
            text += music + "\nw:" + words + "\n";
            music.clear();
            words.clear();
        }
    }
    return text;
}

// A tune of so many bars whose meter goes from 3/8 to 6/8 and back every
// `every` bars by an "M:" line, four bars a line, each line with its lyric
// line under it. A bar of 3/8 is one beat and one of 6/8 two, so the
// longest song holds some 20,000 bars.
inline std::string GeneratedAbcTuneWithMeterChanges(int bars, int every)
{
    std::string text = "X:1\nT:Meter changes\nM:3/8\nL:1/8\nK:G\n";
    std::string music;
    std::string words;
    const auto endLine = [&] {
        if (!music.empty())
            text += music + "\nw:" + words + "\n";
        music.clear();
        words.clear();
    };
    for (int bar = 0; bar < bars; ++bar) {
        const bool sixEight = (bar / every) % 2 == 1;
        if (bar > 0 && bar % every == 0) {
            endLine();
            text += sixEight ? "M:6/8\n" : "M:3/8\n";
        }
        music += sixEight ? (bar % 2 ? "dcB AGF|" : "GAB cde|") : (bar % 2 ? "dcB|" : "GAB|");
        words += sixEight ? "la li lo la li lo " : "la li lo ";
        if (bar % 4 == 3)
            endLine();
    }
    endLine();
    return text;
}

// ---- MusicXML ----

inline std::string GeneratedMusicXMLPart(int measures)
{
    using namespace GeneratedParts;
    static const char* kSteps[] = {"C", "D", "E", "F", "G", "A", "B"};
    static const char* kSyllables[] = {"la", "li", "lo", "lu"};
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                      "<part-list><score-part id=\"P1\"><part-name>Voice</part-name></score-part></part-list>\n"
                      "<part id=\"P1\">\n";
    for (int m = 0; m < measures; ++m) {
        xml += "<measure number=\"" + std::to_string(m + 1) + "\">\n";
        if (m == 0)
            xml += "<attributes><divisions>2</divisions><key><fifths>1</fifths></key>"
                   "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
                   "</attributes>\n";
        const std::vector<int>& rhythm = MeasureRhythm(m);
        for (size_t n = 0; n < rhythm.size(); ++n) {
            const int step = Step(0, m, static_cast<int>(n));
            const char* type = rhythm[n] == 1 ? "eighth" : rhythm[n] == 2 ? "quarter" : "half";
            xml += std::string("<note><pitch><step>") + kSteps[step % 7] + "</step><octave>" + std::to_string(4 + step / 7)
                   + "</octave></pitch><duration>" + std::to_string(rhythm[n]) + "</duration><voice>1</voice><type>"
                   + type + "</type><lyric number=\"1\"><syllabic>single</syllabic><text>"
                   + kSyllables[(m + n) % 4] + "</text></lyric></note>\n";
        }
        xml += "</measure>\n";
    }
    return xml + "</part>\n</score-partwise>\n";
}

// A part of so many measures of eighths, a syllable under each, whose
// time signature goes from 3/4 to 2/4 to 2/2 and back every `every`
// measures. A measure counts some 2.3 beats on average, so the longest
// score holds some 14,000 measures.
inline std::string GeneratedMusicXMLPartWithMeterChanges(int measures, int every)
{
    static const char* kSteps[] = {"C", "D", "E", "F", "G", "A", "B"};
    static const int kBeats[] = {3, 2, 2};
    static const int kBeatTypes[] = {4, 4, 2};
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                      "<part-list><score-part id=\"P1\"><part-name>Voice</part-name></score-part></part-list>\n"
                      "<part id=\"P1\">\n";
    for (int m = 0; m < measures; ++m) {
        const int meter = (m / every) % 3;
        xml += "<measure number=\"" + std::to_string(m + 1) + "\">\n";
        if (m % every == 0) {
            xml += "<attributes>";
            if (m == 0)
                xml += "<divisions>2</divisions>";
            xml += "<time><beats>" + std::to_string(kBeats[meter]) + "</beats><beat-type>" +
                   std::to_string(kBeatTypes[meter]) + "</beat-type></time>";
            if (m == 0)
                xml += "<clef><sign>G</sign><line>2</line></clef>";
            xml += "</attributes>\n";
        }
        const int eighths = kBeats[meter] * 8 / kBeatTypes[meter];
        for (int n = 0; n < eighths; ++n)
            xml += std::string("<note><pitch><step>") + kSteps[(m + n) % 7] +
                   "</step><octave>4</octave></pitch><duration>1</duration><voice>1</voice><type>eighth</type>"
                   "<lyric number=\"1\"><syllabic>single</syllabic><text>la</text></lyric></note>\n";
        xml += "</measure>\n";
    }
    return xml + "</part>\n</score-partwise>\n";
}

// A batch of folk tunes in the shapes tunes take: reels and hornpipes in
// 4/4 and 2/4, jigs in 6/8, waltzes in 3/4, each of two repeated eight-bar
// parts (the second with first and second endings in every third tune),
// chord symbols on the strong beats, a pickup in every other tune, in
// keys of up to three sharps or flats. Tune n of a batch is always the same.
inline std::vector<std::string> GeneratedFolkTunes(int count)
{
    struct Shape {
        const char* meter;
        const char* length;
        int eighths;       // a bar's
        int chordEvery;    // eighths between chord symbols
    };
    static const Shape kShapes[] = {{"4/4", "1/8", 8, 4}, {"6/8", "1/8", 6, 3}, {"3/4", "1/8", 6, 6}, {"2/4", "1/16", 8, 4}};
    static const char* const kKeys[] = {"G", "D", "A", "C", "F", "Bb", "Eb", "Em", "Am", "Dmix", "Ador"};
    static const char* const kChords[] = {"G", "D", "C", "Em", "Am", "D7", "G7", "A7", "Bm", "F"};
    static const char kLetters[] = "CDEFGABcdefgab";
    std::vector<std::string> tunes;
    for (int n = 0; n < count; ++n) {
        const Shape& shape = kShapes[n % 4];
        std::string tune = "X:" + std::to_string(n + 1) + "\nT:Tune " + std::to_string(n + 1) + "\nM:" + shape.meter
                           + "\nL:" + shape.length + "\nQ:1/4=" + std::to_string(90 + n % 5 * 10) + "\nK:"
                           + kKeys[n % 11] + "\n";
        uint32_t seed = static_cast<uint32_t>(n) * 2654435761u + 12345u;
        auto next = [&](uint32_t range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % range;
        };
        const bool pickup = n % 2 == 1;
        const bool endings = n % 3 == 2;
        int step = 4 + static_cast<int>(next(5));
        auto note = [&](int eighths) {
            step = std::clamp(step + static_cast<int>(next(5)) - 2, 0, 13);
            std::string text(1, kLetters[step]);
            if (eighths > 1)
                text += std::to_string(eighths);
            return text;
        };
        auto bar = [&](int b) {
            std::string text;
            for (int at = 0; at < shape.eighths;) {
                if (at % shape.chordEvery == 0 && next(3) != 0)
                    text += std::string("\"") + kChords[next(10)] + "\"";
                const int left = shape.eighths - at;
                const int length = left >= 2 && next(4) == 0 ? 2 : 1;
                text += note(length);
                at += length;
                if (at % shape.chordEvery == 0)
                    text += ' ';
            }
            return text + (b % 4 == 3 ? "|\n" : "|");
        };
        if (pickup)
            tune += note(1) + note(1);
        for (int part = 0; part < 2; ++part) {
            tune += "|:";
            for (int b = 0; b < 8; ++b) {
                if (part == 1 && endings && b == 7) {
                    tune += "[1 " + bar(b);
                    tune.pop_back();
                    if (tune.back() == '|')
                        tune.pop_back();
                    tune += ":|[2 " + bar(b);
                } else if (b == 7) {
                    std::string last = bar(b);
                    last.pop_back();
                    if (last.back() == '|')
                        last.pop_back();
                    tune += last + ":|\n";
                } else {
                    tune += bar(b);
                }
            }
        }
        tunes.push_back(tune + "\n");
    }
    return tunes;
}

} // namespace TestSupport
