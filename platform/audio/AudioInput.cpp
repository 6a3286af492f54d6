// The default input through PortAudio, which reaches ALSA, PulseAudio or
// PipeWire and reports a missing device instead of blocking.

#include "platform/audio/AudioInput.h"

#include <alsa/error.h>
#include <portaudio.h>

#include <vector>

namespace {

// ALSA prints every card it fails to find while PortAudio looks for
// devices; a machine without a sound card is normal, and its absence is
// reported through the status.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

namespace Platform {

// What the stream and its callback share. PortAudio keeps a plain pointer to this object as the
// callback's context, so it must stay at one address while a stream is open; the owner holds it by
// unique_ptr, and its destructor closes the stream first.
struct AudioInputStream::Impl {
    PaStream* stream = nullptr;
    // True from a successful Pa_Initialize until its matching Pa_Terminate; PortAudio needs the
    // two in pairs.
    bool initialised = false;
    int channels = 1;
    double rate = 0;
    BlockCallback callback;
    std::vector<float> mono;

    // Called by PortAudio on its audio thread, so neither this nor the user's callback should
    // block. It asks to continue in every case; the stream is ended through Close().
    static int Render(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* context)
    {
        auto* self = static_cast<Impl*>(context);
        if (!input || !self->callback)
            return paContinue;
        const auto* samples = static_cast<const float*>(input);
        if (self->channels == 1) {
            self->callback(samples, static_cast<int32_t>(frames));
            return paContinue;
        }
        // Interleaved frames: the first channel feeds the block. The buffer
        // was sized when the stream opened, so nothing is allocated here.
        const unsigned long n = frames < self->mono.size() ? frames : self->mono.size();
        // With 2 channels, frame i starts at sample 2i: frame 3 is read from samples[6].
        for (unsigned long i = 0; i < n; ++i)
            self->mono[i] = samples[i * static_cast<unsigned long>(self->channels)];
        self->callback(self->mono.data(), static_cast<int32_t>(n));
        return paContinue;
    }

    void Close()
    {
        // Undoes only the steps Start got through, so it serves a half-finished Start and can be
        // called again. Stopping comes first so that no callback is running when the stream is
        // closed, and PortAudio itself goes last.
        if (stream) {
            Pa_StopStream(stream);
            Pa_CloseStream(stream);
            stream = nullptr;
        }
        if (initialised) {
            Pa_Terminate();
            initialised = false;
        }
        rate = 0;
    }
};

AudioInputStream::AudioInputStream() : m_impl(std::make_unique<Impl>()) {}

AudioInputStream::~AudioInputStream() { Stop(); }

int32_t AudioInputStream::Start(double preferredRate, int32_t framesPerBlock, BlockCallback callback)
{
    if (m_impl->stream)
        return 0;
    // Must come before Pa_Initialize, which does the device search. The handler applies to the
    // whole process, not just to this stream.
    snd_lib_error_set_handler(&QuietAlsaError);
    PaError status = Pa_Initialize();
    // A failed Pa_Initialize must not be matched by Pa_Terminate, so this returns before
    // `initialised` is set.
    if (status != paNoError)
        return status;
    m_impl->initialised = true;
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info || info->maxInputChannels < 1) {
        m_impl->Close();
        return kNoInputDevice;
    }
    // The callback and the buffer are set before the stream starts, since Render reads both
    // without a lock.
    m_impl->callback = std::move(callback);
    const unsigned long frames = framesPerBlock > 0 ? static_cast<unsigned long>(framesPerBlock)
                                                    : paFramesPerBufferUnspecified;
    m_impl->mono.assign(framesPerBlock > 0 ? static_cast<size_t>(framesPerBlock) : 8192, 0.0f);
    // With 44100 preferred and a device default of 48000, the order is mono at 44100, mono at
    // 48000, then stereo at 44100 and at 48000. The first that opens is kept.
    const double rates[2] = {preferredRate, info->defaultSampleRate};
    const int channelChoices[2] = {1, 2};
    // Returned if no combination passes the support check; otherwise the error of the last failed
    // open is.
    status = paInvalidDevice;
    for (int channels : channelChoices) {
        if (channels > info->maxInputChannels)
            break;
        for (double rate : rates) {
            PaStreamParameters parameters{};
            parameters.device = device;
            parameters.channelCount = channels;
            parameters.sampleFormat = paFloat32;
            parameters.suggestedLatency = info->defaultLowInputLatency;
            if (Pa_IsFormatSupported(&parameters, nullptr, rate) != paFormatIsSupported)
                continue;
            m_impl->channels = channels;
            // With a fixed block size a stereo block never outgrows the buffer.
            status = Pa_OpenStream(&m_impl->stream, &parameters, nullptr, rate,
                                   framesPerBlock > 0 ? frames : paFramesPerBufferUnspecified, paNoFlag,
                                   &Impl::Render, m_impl.get());
            if (status == paNoError) {
                const PaStreamInfo* streamInfo = Pa_GetStreamInfo(m_impl->stream);
                // The rate actually opened can differ slightly from the one requested, so the
                // stream's own figure is preferred.
                m_impl->rate = streamInfo ? streamInfo->sampleRate : rate;
                break;
            }
            // Keeps Close() from touching a stream that never opened, and lets the loops go on to
            // the next combination.
            m_impl->stream = nullptr;
        }
        if (m_impl->stream)
            break;
    }
    if (!m_impl->stream) {
        m_impl->Close();
        return status;
    }
    status = Pa_StartStream(m_impl->stream);
    if (status != paNoError) {
        m_impl->Close();
        return status;
    }
    return 0;
}

void AudioInputStream::Stop() { m_impl->Close(); }

// Pa_IsStreamActive returns a negative code on error, so only exactly 1 counts as active.
bool AudioInputStream::IsActive() const { return m_impl->stream && Pa_IsStreamActive(m_impl->stream) == 1; }

// 0 whenever no stream is open, because Close() resets it.
double AudioInputStream::SampleRate() const { return m_impl->rate; }

const char* AudioInputStream::StatusText(int32_t status)
{
    if (status == kNoInputDevice)
        return "no audio input device";
    return Pa_GetErrorText(static_cast<PaError>(status));
}

} // namespace Platform
