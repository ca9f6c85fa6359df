/*
 * Gives random access to the samples of an input file and writes the result as a WAV file.
 * InputAudio picks its path by file extension: FLAC is decoded whole into memory through library
 * callbacks, anything else is read on demand by a framework reader, and both then pass the same
 * channel, rate and length checks. OutputWav collects blocks in a temporary file, remembers the
 * first write error, and replaces the target in commit. Without a successful commit the target
 * keeps its old content.
 */
#include "AudioFiles.h"

#if TESSARAN_RENDER_FLAC
 #include <FLAC/stream_decoder.h>
#endif

namespace tessaran::render
{
namespace
{
[[noreturn]] void inputFailure (const juce::File& file, const juce::String& why)
{
    throw Failure { inputProblem, "cannot read " + file.getFullPathName() + ": " + why };
}

#if TESSARAN_RENDER_FLAC
// The state shared by the libFLAC callbacks, which are static because the C library takes plain
// function pointers and hands this object back as context. The metadata callback must have set up
// the channels before write can append to them.
struct FlacDecode
{
    juce::AudioBuffer<float> samples;
    std::vector<std::vector<float>> channels;
    unsigned rate = 0, numChannels = 0, bits = 0;
    bool error = false;

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* context)
    {
        auto& self = *static_cast<FlacDecode*> (context);
        const unsigned n = frame->header.blocksize;
        const unsigned bits = frame->header.bits_per_sample;
        // The library's buffer is indexed by the channel count from the stream info, so a frame
        // that disagrees with it, or comes before it, stops the decoding. The bound on bits keeps
        // the shift below within 32 bits.
        if (self.channels.empty() || bits == 0 || bits > 32 || frame->header.channels != self.channels.size())
        {
            self.error = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // Full scale maps to -1: at 16 bits the divisor is 32768, so -32768 gives -1.0 and 32767
        // just under 1.0.
        const double scale = 1.0 / (double) (1u << (bits - 1));
        for (size_t ch = 0; ch < self.channels.size(); ++ch)
            for (unsigned i = 0; i < n; ++i)
                self.channels[ch].push_back ((float) (buffer[ch][i] * scale));
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* context)
    {
        auto& self = *static_cast<FlacDecode*> (context);
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        self.rate = m->data.stream_info.sample_rate;
        self.numChannels = m->data.stream_info.channels;
        self.bits = m->data.stream_info.bits_per_sample;
        self.channels.assign (self.numChannels, {});
    }

    static void onError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context)
    {
        // Decoding can carry on after an error and still report success, so the flag is kept and
        // tested once the stream has ended.
        static_cast<FlacDecode*> (context)->error = true;
    }
};
#endif
}

// Used as an expression here, so the macro needs a value of 0, not just to be undefined, in builds
// without FLAC.
bool flacSupported() { return TESSARAN_RENDER_FLAC != 0; }

InputAudio::InputAudio (const juce::File& file)
{
    if (! file.exists())
        inputFailure (file, "no such file");
    if (file.isDirectory())
        inputFailure (file, "it is a folder");
    if (! file.hasReadAccess() || file.createInputStream() == nullptr)
        inputFailure (file, "permission denied");

    if (file.hasFileExtension ("flac"))
    {
#if TESSARAN_RENDER_FLAC
        FlacDecode d;
        auto* decoder = FLAC__stream_decoder_new();
        const bool ok = decoder != nullptr
                     && FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), FlacDecode::write,
                                                        FlacDecode::metadata, FlacDecode::onError, &d)
                            == FLAC__STREAM_DECODER_INIT_STATUS_OK
                     && FLAC__stream_decoder_process_until_end_of_stream (decoder) && ! d.error;
        // Freed before the test below, whose failure throws and would leak it.
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
        if (! ok || d.rate == 0 || d.channels.empty())
            inputFailure (file, "not a readable FLAC file");
        channels = (int) d.numChannels;
        rate = (double) d.rate;
        // Counts the frames really decoded; the total in the stream info is not consulted.
        length = (juce::int64) d.channels[0].size();
        // Files with more channels skip the copy and are refused by the shared check further down.
        if (channels <= 2)
        {
            decoded.setSize (channels, (int) length);
            for (int ch = 0; ch < channels; ++ch)
                decoded.copyFrom (ch, 0, d.channels[(size_t) ch].data(), (int) length);
        }
#else
        inputFailure (file, "FLAC is not supported by this build (use WAV or AIFF)");
#endif
    }
    else
    {
        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        reader.reset (formats.createReaderFor (file));
        if (reader == nullptr)
            inputFailure (file, "not a WAV or AIFF file this program can read");
        channels = (int) reader->numChannels;
        rate = reader->sampleRate;
        length = reader->lengthInSamples;
    }

    if (channels < 1 || channels > 2)
        inputFailure (file, juce::String (channels) + " channels; only mono and stereo files are supported");
    // Written as a negated range so that a NaN rate is refused too.
    if (! (rate >= 8000.0 && rate <= 768000.0))
        inputFailure (file, "unsupported sample rate " + juce::String (rate));
    if (length < 0)
        inputFailure (file, "damaged length");
}

InputAudio::~InputAudio() = default;

void InputAudio::read (juce::AudioBuffer<float>& buffer, juce::int64 start, int n)
{
    buffer.clear (0, n);
    // Clamped in 64 bits before the cast. With a length of 1000 and n of 512, start 900 gives 100
    // frames, and start 1200 gives -200, clamped to 0; the rest of the block keeps the zeros set
    // above.
    const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, length - start);
    if (available <= 0)
        return;
    if (reader != nullptr)
        reader->read (&buffer, 0, available, start, true, true);
    else
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, decoded, ch, (int) start, available);
}

OutputWav::OutputWav (const juce::File& file, double sampleRate, int channels, bool floatSamples)
    : target (file), temporary (file)
{
    const auto fail = [&] (const juce::String& why)
    { throw Failure { outputProblem, "cannot write " + file.getFullPathName() + ": " + why }; };

    if (file.isDirectory())
        fail ("it is a folder");
    if (! file.getParentDirectory().isDirectory())
        fail ("the folder " + file.getParentDirectory().getFullPathName() + " does not exist");

    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (stream->failedToOpen())
        fail (stream->getStatus().getErrorMessage().isNotEmpty() ? stream->getStatus().getErrorMessage() : juce::String ("permission denied"));

    juce::WavAudioFormat wav;
    // The framework writes 32-bit WAV data as float.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned) channels, floatSamples ? 32 : 24, {}, 0));
    // A refused format leaves the stream with its unique_ptr, which frees it during the throw. On
    // success the writer owns the stream, hence the release below.
    if (writer == nullptr)
        fail ("the WAV writer refused the format");
    stream.release();
}

OutputWav::~OutputWav()
{
    // Closes the file before the temporary is deleted. After commit the writer is already gone and
    // this does nothing.
    writer.reset();
    // An unfinished file never reaches the target name; the temporary one is deleted here.
}

// An error is stored, not thrown: later blocks are dropped and commit reports it, so callers must
// end with commit to learn of it.
void OutputWav::write (const juce::AudioBuffer<float>& buffer, int start, int n)
{
    if (n > 0 && ! failed)
        failed = ! writer->writeFromAudioSampleBuffer (buffer, start, n);
}

void OutputWav::commit()
{
    const bool flushed = ! failed && writer->flush();
    // Destroying the writer closes the file, which has to happen before it is moved onto the
    // target. No write or second commit may follow, as the writer is now null.
    writer.reset();
    if (! flushed || ! temporary.overwriteTargetFileWithTemporary())
        throw Failure { outputProblem, "cannot write " + target.getFullPathName() + ": writing failed (disk full?)" };
}
}
