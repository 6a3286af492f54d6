#pragma once
// The microphone pitch detector: it listens to the default input, finds a
// steady pitch by autocorrelation, block by block, and holds the key of that
// pitch down on the on-screen instrument while the pitch lasts.

#include <atomic>
#include <cstdint>
#include <memory>

namespace Platform {
class AudioInputStream;
}

// A one-pole high-pass that removes the block's constant offset; it keeps
// its state from one block to the next.
class DCRejectionFilter {
public:
    void Run(float* samples, int32_t count);

private:
    float m_y = 0; // last output
    float m_x = 0; // last input
};

class CantavoPitchDetector {
public:
    static constexpr int32_t kBlockSize = 4096;
    static constexpr int32_t kMaxPeaks = 48;
    static constexpr int32_t kBinCount = 86;
    // The rate the lag ranges are made for; other rates scale them.
    static constexpr double kReferenceRate = 44100.0;
    static constexpr int32_t kPressVelocity = 80;
    static constexpr int32_t kChannel = 1;

    CantavoPitchDetector();
    ~CantavoPitchDetector();
    CantavoPitchDetector(const CantavoPitchDetector&) = delete;
    CantavoPitchDetector& operator=(const CantavoPitchDetector&) = delete;

    // Resets the analysis and starts the input; 0 on success, else the
    // input's failure status (running stays false). Nothing when running.
    int32_t Start();
    // Stops the input (returning after its last block), releases a held key
    // and tells the notation view.
    void Stop();
    bool IsRunning() const { return running.load(); }

    // The input callback (audio thread): the frames go to the block.
    void RenderInput(const float* frames, int32_t count);
    // Adds frames to the block; each full block of 4096 is analysed.
    void AppendSamples(const float* frames, int32_t count);
    // Filters the block and computes its normalised autocorrelation.
    void ComputeAutocorrelation();
    // Finds the note in an autocorrelation and presses or releases keys.
    void DetectNote(const float* r, int32_t n);

    // The rate the analysis assumes (Start sets the stream's); scales the lag ranges.
    void SetSampleRate(double rate);
    // The note whose key is held, 0 for none; the analysis thread's own state.
    int32_t CurrentNote() const { return currentNote; }
    // The note of the last analysis, 0 when it heard no pitch.
    int32_t LastDetection() const { return lastDetection; }

private:
    // Note m's lowest lag at the analysis rate, for notes 31 to 84, and the
    // longest lag of note 31.
    void ScaleLagRanges(double rate);
    int32_t NoteForLag(int32_t lag) const;
    void PostPress(int32_t note);
    void PostRelease(int32_t note);
    void ResetState();

    float samples[kBlockSize]{};
    float autocorrelation[kBlockSize]{};
    std::unique_ptr<DCRejectionFilter> filter;
    std::atomic<bool> running{false};
    int32_t sampleCount = 0;
    int32_t candidateNote = 0;
    int32_t currentNote = 0;
    int32_t repeatCount = 0;
    int16_t peakLags[kMaxPeaks]{};
    float noteBins[kBinCount]{};
    int16_t peakCount = 0;
    int32_t lastDetection = 0;
    int32_t lowestLag[85]{}; // indexed by note, 31 to 84
    int32_t longestLag = 0;
    std::unique_ptr<Platform::AudioInputStream> input;
};
