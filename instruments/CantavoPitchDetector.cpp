// The pitch detector's analysis, on the audio input thread: DC rejection,
// direct autocorrelation, the lags of its peaks, peak strength summed per
// note, and a note held once three blocks in a row agree.

#include "instruments/CantavoPitchDetector.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "platform/audio/AudioInput.h"

#include <cmath>

namespace {

constexpr int32_t kLowestNote = 31;
constexpr int32_t kHighestNote = 84;
constexpr int32_t kBinOffset = 20; // bin b is note b + 20
// The lowest lag of each note from 31 to 84 at 44,100 Hz.
constexpr int32_t kLowestLags[kHighestNote - kLowestNote + 1] = {
    874, 825, 779, 735, 694, 655, 618, 584, 551, 520, 490, 463, 437, 413, 389, 367, 347, 327,
    309, 291, 275, 260, 245, 232, 219, 206, 195, 184, 173, 164, 156, 146, 138, 130, 123, 116,
    109, 103, 97,  92,  87,  82,  77,  73,  69,  65,  61,  58,  55,  52,  49,  46,  44,  41};
constexpr int32_t kLongestLag = 925;

int32_t Scaled(int32_t lag, double scale) { return static_cast<int32_t>(std::lround(lag * scale)); }

} // namespace

void DCRejectionFilter::Run(float* samples, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const float x = samples[i];
        const float y = 0.975f * m_y + x - m_x;
        samples[i] = y;
        m_x = x;
        m_y = y;
    }
}

CantavoPitchDetector::CantavoPitchDetector()
    : filter(std::make_unique<DCRejectionFilter>()), input(std::make_unique<Platform::AudioInputStream>())
{
    ScaleLagRanges(kReferenceRate);
}

CantavoPitchDetector::~CantavoPitchDetector()
{
    // The stream's thread must not outlive the fields it fills.
    input->Stop();
}

void CantavoPitchDetector::ResetState()
{
    sampleCount = 0;
    peakCount = 0;
    candidateNote = 0;
    currentNote = 0;
    repeatCount = 0;
    lastDetection = 0;
    for (int16_t& lag : peakLags)
        lag = 0;
}

int32_t CantavoPitchDetector::Start()
{
    if (running.load())
        return 0;
    ResetState();
    const int32_t status = input->Start(kReferenceRate, kBlockSize, [this](const float* frames, int32_t count) {
        RenderInput(frames, count);
    });
    if (status != 0)
        return status;
    // A device that refused 44,100 Hz runs at its own rate: the lags follow it.
    SetSampleRate(input->SampleRate());
    running = true;
    return 0;
}

void CantavoPitchDetector::Stop()
{
    // The input returns after its last block, so the state below is ours.
    if (running.load())
        input->Stop();
    running = false;
    if (currentNote != 0)
        PostRelease(currentNote);
    ResetState();
    ::removeSoundView();
}

void CantavoPitchDetector::SetSampleRate(double rate) { ScaleLagRanges(rate > 0 ? rate : kReferenceRate); }

void CantavoPitchDetector::ScaleLagRanges(double rate)
{
    const double scale = rate / kReferenceRate;
    for (int32_t note = kLowestNote; note <= kHighestNote; ++note)
        lowestLag[note] = Scaled(kLowestLags[note - kLowestNote], scale);
    longestLag = Scaled(kLongestLag, scale);
}

int32_t CantavoPitchDetector::NoteForLag(int32_t lag) const
{
    if (lag > longestLag || lag < lowestLag[kHighestNote])
        return 0;
    for (int32_t note = kLowestNote; note <= kHighestNote; ++note)
        if (lag >= lowestLag[note])
            return note;
    return 0;
}

void CantavoPitchDetector::RenderInput(const float* frames, int32_t count) { AppendSamples(frames, count); }

void CantavoPitchDetector::AppendSamples(const float* frames, int32_t count)
{
    if (sampleCount >= kBlockSize)
        sampleCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        samples[sampleCount++] = frames[i];
        if (sampleCount == kBlockSize) {
            ComputeAutocorrelation();
            sampleCount = 0;
        }
    }
}

void CantavoPitchDetector::ComputeAutocorrelation()
{
    filter->Run(samples, kBlockSize);
    filter->Run(samples, kBlockSize);
    // The scale is the largest running sum met. By Cauchy-Schwarz no partial
    // sum of any lag exceeds the energy r[0], and the partial sums of r[0]
    // only grow, so the largest final sum is that largest running sum.
    float largest = 0;
    for (int32_t k = 0; k < kBlockSize - 1; ++k) {
        float sum = 0;
        for (int32_t i = 0; i + k < kBlockSize - 1; ++i)
            sum += samples[i] * samples[i + k];
        autocorrelation[k] = sum;
        largest = std::fmax(largest, std::fabs(sum));
    }
    autocorrelation[kBlockSize - 1] = 0;
    const float scale = largest != 0 ? 1.0f / largest : 1.0f;
    for (float& value : autocorrelation)
        value *= scale;
    DetectNote(autocorrelation, kBlockSize);
}

void CantavoPitchDetector::DetectNote(const float* r, int32_t n)
{
    if (n < 14)
        return;
    // The top of the autocorrelation past its first rise through zero.
    int32_t z = n - 1;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (r[i] <= 0 && r[i + 1] > 0) {
            z = i;
            break;
        }
    float top = 0;
    for (int32_t i = z; i < n; ++i)
        top = std::fmax(top, r[i]);

    // Peak lags: the best lag of each positive lobe after the one at lag 0.
    peakLags[0] = 0;
    peakCount = 1;
    bool inLobe = false;
    float lobeBest = 0;
    int32_t lobePeak = 0;
    float previous = r[0];
    for (int32_t i = 6; i <= n - 7; ++i) {
        const float value = r[i];
        if (previous <= 0 && value > 0) {
            inLobe = true;
            lobeBest = 0;
            lobePeak = 0;
        }
        if (inLobe && value > 0) {
            if (value > lobeBest) {
                lobeBest = value;
                if (value >= 0.1f * top)
                    lobePeak = i;
            }
        }
        if (previous > 0 && value <= 0 && inLobe) {
            if (lobePeak != 0 && peakCount < kMaxPeaks)
                peakLags[peakCount++] = static_cast<int16_t>(lobePeak);
            inLobe = false;
        }
        previous = value;
    }

    // Strength per note from the distances between neighbouring peaks.
    for (float& bin : noteBins)
        bin = 0;
    for (int32_t k = 1; k < peakCount; ++k) {
        const int32_t note = NoteForLag(peakLags[k] - peakLags[k - 1]);
        if (note != 0)
            noteBins[note - kBinOffset] += r[peakLags[k]];
    }
    int32_t best = 0;
    for (int32_t b = 1; b < kBinCount; ++b)
        if (noteBins[b] > noteBins[best])
            best = b;
    const float strongest = noteBins[best];
    auto bin = [&](int32_t b) { return b >= 0 && b < kBinCount ? noteBins[b] : 0.0f; };
    float others = 0;
    for (int32_t b = 0; b < kBinCount; ++b)
        if (b != best && b != best - 12 && b != best + 12)
            others += noteBins[b];
    float weighed = strongest;
    if (bin(best - 12) != 0)
        weighed += 1.0f;
    if (bin(best + 12) != 0)
        weighed += 1.0f;
    const bool noPitch = others >= 0.25f * weighed || 4 * top > weighed || top < 0.2f || best == 0;
    const int32_t note = noPitch ? 0 : best + kBinOffset;
    lastDetection = note;

    if (note == 0) {
        if (currentNote != 0) {
            const int32_t held = currentNote;
            repeatCount = 0;
            candidateNote = 0;
            currentNote = 0;
            PostRelease(held);
        }
        return;
    }
    if (note == candidateNote)
        ++repeatCount;
    candidateNote = note;
    if (repeatCount >= 2 && candidateNote != 0) {
        if (currentNote != 0 && currentNote != candidateNote) {
            const int32_t held = currentNote;
            currentNote = 0;
            PostRelease(held);
        }
        if (candidateNote != currentNote) {
            for (int16_t& lag : peakLags)
                lag = 0;
            peakCount = 0;
            currentNote = candidateNote;
            candidateNote = 0;
            repeatCount = 0;
            PostPress(currentNote);
        }
    }
}

// The posted work asks the hub for its instrument when it runs, so an
// instrument replaced in the meantime is the one that gets the key.
void CantavoPitchDetector::PostPress(int32_t note)
{
    PostToMainThread(&KeyboardReceiver::PressPitch, note, kPressVelocity, kChannel);
}

void CantavoPitchDetector::PostRelease(int32_t note)
{
    PostToMainThread(&KeyboardReceiver::ReleasePitch, note, 0, kChannel);
}
