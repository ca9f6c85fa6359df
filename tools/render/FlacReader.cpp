/*
 * Turns FLAC input into blocks of float samples, or refuses it with a message when FLAC support is
 * not built in. The constructor reads the metadata, which fixes the channel count and rate before
 * decode() may run. From then on decode() asks libFLAC for a frame when the last one is used up,
 * and the library calls back into the object: onRead fetches bytes from the InputFile, onWrite
 * leaves converted samples for decode() to copy out. The callbacks report trouble through members,
 * which decode() and damage() look at afterwards.
 */
#include "AudioDecoder.h"

#if TESSARAN_RENDER_FLAC
 #include <FLAC/stream_decoder.h>
#endif

namespace tessaran::render
{
#if TESSARAN_RENDER_FLAC
namespace
{
// FLAC decoded one frame at a time (at most 65 535 samples a channel), so memory stays the same
// whatever the length of the file.
class FlacDecoder final : public AudioDecoder
{
public:
    // The InputFile is held by reference and has to outlive the decoder. A throw from here on
    // still frees the library's object, since owner is already built.
    explicit FlacDecoder (InputFile& f) : in (f), owner (FLAC__stream_decoder_new(), FLAC__stream_decoder_delete)
    {
        decoder = owner.get();
        if (decoder == nullptr)
            in.fail ("the FLAC decoder could not be created");
        // The four null callbacks are seek, tell, length and end-of-file. Without them the library
        // only reads forwards, so a pipe works as well as a regular file.
        if (FLAC__stream_decoder_init_stream (decoder, onRead, nullptr, nullptr, nullptr, nullptr, onWrite, onMetadata,
                                              onError, this)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            in.fail ("the FLAC decoder could not be started");
        const bool read = FLAC__stream_decoder_process_until_end_of_metadata (decoder);
        // Comes before the general message, so that a disk error is reported as itself and not as
        // an unreadable FLAC file.
        rethrowReadError();
        if (! read || ! streamInfoSeen)
            in.fail ("not a readable FLAC file (no stream information)");
        checkChannelsAndRate (in, facts.channels, facts.sampleRate);
    }

    int decode (float* const* dest, int n) override
    {
        // A loop, because one library call may consume metadata or damaged data without delivering
        // a frame.
        while (frameAt >= frameLength)
        {
            if (finished)
                return 0;
            // Emptied before the call, so that a nonzero frameLength afterwards means onWrite
            // delivered a new frame.
            frameAt = frameLength = 0;
            const bool more = FLAC__stream_decoder_process_single (decoder);
            rethrowReadError();
            const auto state = FLAC__stream_decoder_get_state (decoder);
            // A frame that arrived together with the end is still handed out; the end is then
            // noticed on the next call that finds no samples left.
            if (! more || state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
                finished = frameAt >= frameLength;
        }
        // A block never spans two frames, so a short count is not the end; only 0 is. With a frame
        // of 4096 and n = 1000, the calls return 1000 four times and then 96.
        const int count = std::min (n, frameLength - frameAt);
        for (int ch = 0; ch < facts.channels; ++ch)
            std::copy_n (samples[(size_t) ch].data() + frameAt, count, dest[ch]);
        frameAt += count;
        return count;
    }

    juce::String damage() const override
    {
        if (errors == 0)
            return {};
        return "the FLAC data is damaged in " + juce::String (errors) + (errors == 1 ? " place" : " places")
               + (mismatchedFrame ? " (a frame whose layout differs from the stream's ends it)" : "");
    }

private:
    InputFile& in;
    std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> owner;
    FLAC__StreamDecoder* decoder = nullptr;
    // One vector per channel, holding the current frame; frameLength, not the vector's size, says
    // how much of it is valid.
    std::vector<std::vector<float>> samples;
    int frameLength = 0, frameAt = 0;
    bool streamInfoSeen = false, finished = false, mismatchedFrame = false;
    int errors = 0;
    std::optional<Failure> readError;

    // A read error cannot travel through the library's C code: it is kept and thrown here.
    void rethrowReadError()
    {
        if (readError)
            throw *readError;
    }

    // On entry *bytes is the room in the buffer, on return the number of bytes delivered.
    static FLAC__StreamDecoderReadStatus onRead (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context)
    {
        auto& self = *static_cast<FlacDecoder*> (context);
        try
        {
            *bytes = self.in.readSome (buffer, *bytes);
        }
        catch (const Failure& f)
        {
            self.readError = f;
            *bytes = 0;
            // The abort makes the library call return to the constructor or decode(), where
            // rethrowReadError() throws the kept failure.
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderWriteStatus onWrite (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                   const FLAC__int32* const buffer[], void* context)
    {
        auto& self = *static_cast<FlacDecoder*> (context);
        const unsigned bits = frame->header.bits_per_sample;
        // samples has one vector per channel of the stream information, so a frame with more
        // channels would index past it. The bit limits also keep the shift below in range.
        if ((int) frame->header.channels != self.facts.channels || bits < 4 || bits > 32)
        {
            ++self.errors;
            self.mismatchedFrame = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const int n = (int) frame->header.blocksize;
        // Full scale becomes 1.0: at 16 bits the divisor is 32768, so -32768 gives -1.0 and 32767
        // just under 1.0.
        const double scale = 1.0 / (double) (1LL << (bits - 1));
        for (int ch = 0; ch < self.facts.channels; ++ch)
        {
            auto& out = self.samples[(size_t) ch];
            // Grows but never shrinks, so a short frame after a long one causes no new allocation.
            out.resize ((size_t) std::max ((int) out.size(), n));
            for (int i = 0; i < n; ++i)
                out[(size_t) i] = (float) (buffer[ch][i] * scale);
        }
        self.frameLength = n;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void onMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* context)
    {
        auto& self = *static_cast<FlacDecoder*> (context);
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const auto& info = m->data.stream_info;
        self.streamInfoSeen = true;
        self.facts.sampleRate = (double) info.sample_rate;
        self.facts.channels = (int) info.channels;
        if (info.total_samples > 0) // 0: the encoder did not know the length
            self.facts.declaredFrames = (int64_t) info.total_samples;
        // The vectors start empty and get their length from the first frame in onWrite.
        self.samples.assign (info.channels, {});
    }

    static void onError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context)
    {
        // Only counted: decoding goes on, and the library looks for the next frame it can read.
        ++static_cast<FlacDecoder*> (context)->errors;
    }
};
}

std::unique_ptr<AudioDecoder> openFlac (InputFile& in)
{
    return std::make_unique<FlacDecoder> (in);
}
#else
std::unique_ptr<AudioDecoder> openFlac (InputFile& in)
{
    // fail() does not return, so no return value is needed.
    in.fail ("a FLAC file, which this build cannot read (use WAV or AIFF)");
}
#endif
}
