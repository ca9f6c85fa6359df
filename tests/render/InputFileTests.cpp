// The renderer's input read as it really is: damaged, streamed, cut short, misnamed or foreign files.
#include "RenderFixture.h"

using namespace render_test;

namespace
{
// A FLAC stream's STREAMINFO with the total length cleared, as an encoder writing to a pipe leaves it.
std::string withUnknownLength (std::string flac)
{
    // "fLaC", the block header, then 10 bytes before the 64 bits of rate, channels, depth and length.
    flac[21] = (char) (flac[21] & 0xF0);
    // The total length is a 36-bit field: its top four bits are the low half of byte 21 and the
    // other 32 bits are bytes 22 to 25. The high half of byte 21 belongs to the sample depth,
    // which is why the mask above keeps it.
    for (int i = 22; i < 26; ++i)
        flac[(size_t) i] = 0;
    return flac;
}

// An AIFF or AIFF-C file of the chunks given.
std::string aiffFile (const std::string& chunks, bool compressed)
{
    // The FORM length also counts the four-byte form type, hence the 4 added to the size of the
    // chunks.
    return "FORM" + be (chunks.size() + 4, 4) + (compressed ? "AIFC" : "AIFF") + chunks;
}

// COMM for 16-bit samples at 48 kHz (the 80-bit float: 2^15 * 1.46484375).
std::string commChunk (int channels, uint32_t frames, const char* compression = nullptr, int bits = 16)
{
    // The rate is fixed: exponent 0x400E less the bias 16383 gives 15, and the mantissa 0xBB80...
    // is 1.46484375. The explicit length 10 keeps the zero bytes, at which a plain literal would
    // end.
    std::string body = be ((uint64_t) channels, 2) + be (frames, 4) + be ((uint64_t) bits, 2) + std::string ("\x40\x0E\xBB\x80\0\0\0\0\0\0", 10);
    // AIFF-C adds a four-character compression type and a name as a counted string. The name here
    // is empty: one zero for its length, one more to keep it even. The body grows from 18 to 24
    // bytes.
    if (compression != nullptr)
        body += std::string (compression, 4) + std::string (1, '\0') + std::string (1, '\0');
    return chunk ("COMM", body, true);
}

// The eight zero bytes are the offset and block size fields that precede the samples in SSND, so
// the sound starts right after them.
std::string ssndChunk (const std::string& data) { return chunk ("SSND", std::string (8, '\0') + data, true); }

// Interleaved IEEE floats of 4 or 8 bytes.
std::string floats (const juce::AudioBuffer<float>& audio, int bytes, bool bigEndian)
{
    std::string s;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            // The sample is kept in both widths so that the copy below can take the bit pattern of
            // either. Copying four bytes fills the low half of `bits` on a little-endian host,
            // which is what `le` and `be` then read from.
            const float single = audio.getSample (ch, i);
            const double wide = single;
            uint64_t bits = 0;
            std::memcpy (&bits, bytes == 4 ? (const void*) &single : (const void*) &wide, (size_t) bytes);
            s += bigEndian ? be (bits, bytes) : le (bits, bytes);
        }
    return s;
}

std::string pcm24 (const juce::AudioBuffer<float>& audio)
{
    // Scaling by 2^23 turns a sample of k/32768 into k * 256, so audio on the 16-bit grid stays
    // exact. `le` keeps the low three bytes of the two's complement: -1/32768 becomes -256 and is
    // written as 00 FF FF.
    std::string s;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            s += le ((uint32_t) (int32_t) std::lround (audio.getSample (ch, i) * 8388608.0f), 3);
    return s;
}

// The extensible form of the fmt chunk, with the PCM sub-format.
std::string extensibleFmt (int channels, int bits)
{
    const int blockAlign = channels * bits / 8;
    // The first two bytes are the format tag 1, PCM, in the place the ordinary fmt chunk has it.
    // The length 16 is given because the literal contains zero bytes.
    const std::string pcmGuid ("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    // The 22 counts the bytes of the extension after it: valid bits (2), speaker mask (4) and
    // sub-format (16). Mask 4 is the front centre speaker alone, which suits mono audio.
    return chunk ("fmt ", le (0xFFFE, 2) + le ((uint64_t) channels, 2) + le ((uint64_t) rate, 4)
                              + le ((uint64_t) (rate * blockAlign), 4) + le ((uint64_t) blockAlign, 2) + le ((uint64_t) bits, 2)
                              + le (22, 2) + le ((uint64_t) bits, 2) + le (4, 4) + pcmGuid);
}

// The two markers are negative so that they can't be mistaken for a real frame count such as 2400.
constexpr int allFrames = -1; // the whole source
constexpr int someFrames = -2; // fewer than the source holds, but some
constexpr int noOutput = 0;
}

TEST_F (RenderTool, InputsAreReadAsTheyReallyAre)
{
    const auto stereo = noise16 (2, 4800);
    const auto mono = noise16 (1, 3000, 9);
    // Two channels of two bytes make four bytes a frame, so this holds 19200 bytes; the frame
    // counts in the rows below follow from that.
    const auto pcm = pcm16 (stereo);
    const auto fmt = fmtChunk (1, 2, 16);
    const auto ordinary = wavFile (fmt + chunk ("data", pcm));
    // Put together by hand because `chunk` and `wavFile` would write the true lengths. Here both
    // length fields hold the largest 32-bit value.
    const auto streamed = "RIFF" + le (0xFFFFFFFF, 4) + "WAVE" + fmt + "data" + le (0xFFFFFFFF, 4) + pcm;
    // 9600 bytes, which is 2400 whole frames.
    const auto halfPcm = pcm.substr (0, pcm.size() / 2);
    const auto monoAiff = aiffFile (commChunk (1, 3000) + ssndChunk (pcm16 (mono, true)), false);

    struct Row
    {
        const char* name;
        juce::String fileName;
        std::string bytes;
        bool throughPipe;
        int code;
        // Null in the rows that must fail, where the check ends at the missing output and `frames`
        // is not looked at. Otherwise it points at `stereo` or `mono` above, which outlive the
        // rows.
        const juce::AudioBuffer<float>* source;
        int frames; // expected in the output, or allFrames / someFrames / noOutput
        juce::String says; // in the messages; a row that says nothing must print no warning
    };
    // The expected numbers follow from the bytes. Four times 19200 bytes is a promise of 19200
    // frames; 9600 + 3 bytes hold 2400 frames and three bytes of another, which must be dropped.
    // The LIST chunk lies at byte 36, after 12 bytes of RIFF header and 24 of fmt. The AIFF cut
    // short loses 3000 of its 6000 sound bytes, leaving 1500 mono frames.
    std::vector<Row> rows {
        { "ordinary 16-bit", "a.wav", ordinary, false, 0, &stereo, allFrames, {} },
        { "streamed: lengths left unknown", "a.wav", streamed, false, 0, &stereo, allFrames, {} },
        { "streamed, through a pipe", "a.wav", streamed, true, 0, &stereo, allFrames, {} },
        { "header promising four times the data", "a.wav", wavFile (fmt + "data" + le (pcm.size() * 4, 4) + pcm), false, 0, &stereo,
          allFrames, "the header promises 19200 frames but the file holds 4800" },
        { "data stopping halfway", "a.wav", wavFile (fmt + "data" + le (pcm.size(), 4) + halfPcm), false, 0, &stereo, 2400,
          "the header promises 4800 frames but the file holds 2400" },
        { "data stopping halfway, through a pipe", "a.wav", wavFile (fmt + "data" + le (pcm.size(), 4) + halfPcm), true, 0, &stereo,
          2400, "the header promises 4800 frames but the file holds 2400" },
        { "data stopping inside a frame", "a.wav", wavFile (fmt + "data" + le (pcm.size(), 4) + pcm.substr (0, pcm.size() / 2 + 3)),
          false, 0, &stereo, 2400, "the file holds 2400" },
        { "data before fmt", "a.wav", wavFile (chunk ("data", pcm) + fmt), false, 0, &stereo, allFrames, {} },
        { "data before fmt, through a pipe", "a.wav", wavFile (chunk ("data", pcm) + fmt), true, 3, nullptr, noOutput,
          "the data chunk comes before the fmt chunk" },
        { "no data chunk", "a.wav", wavFile (fmt), false, 3, nullptr, noOutput, "no audio data (the file has no data chunk)" },
        { "a chunk running past the end before the data", "a.wav", wavFile (fmt + "LIST" + le (1000000, 4) + "abcd"), false, 3,
          nullptr, noOutput, "no audio data: the 'LIST' chunk at byte 36 runs past the end of the file" },
        { "empty data chunk", "a.wav", wavFile (fmt + chunk ("data", "")), false, 3, nullptr, noOutput, "no audio data" },
        { "frames promised, none there", "a.wav", wavFile (fmt + "data" + le (pcm.size(), 4)), false, 3, nullptr, noOutput,
          "the header promises 4800 frames but the file ends before the first one" },
        { "64-bit float", "a.wav", wavFile (fmtChunk (3, 2, 64) + chunk ("data", floats (stereo, 8, false))), false, 0, &stereo,
          allFrames, {} },
        { "extensible 24-bit", "a.wav", wavFile (extensibleFmt (1, 24) + chunk ("data", pcm24 (mono))), false, 0, &mono, allFrames, {} },
        { "65 535 channels", "a.wav", wavFile (fmtChunk (1, 65535, 16) + chunk ("data", pcm)), false, 3, nullptr, noOutput,
          "65535 channels; only mono and stereo" },
        { "IMA ADPCM", "a.wav", wavFile (fmtChunk (0x11, 2, 16) + chunk ("data", pcm)), false, 3, nullptr, noOutput,
          "IMA ADPCM WAV data is not supported" },
        { "WAV without an extension", "noext", ordinary, false, 0, &stereo, allFrames, {} },
        { "WAV named .aiff", "wav.aiff", ordinary, false, 0, &stereo, allFrames, {} },
        { "AIFF", "a.aiff", monoAiff, false, 0, &mono, allFrames, {} },
        { "AIFF named .wav", "aiff.wav", monoAiff, false, 0, &mono, allFrames, {} },
        { "AIFF-C little-endian", "a.aifc", aiffFile (commChunk (1, 3000, "sowt") + ssndChunk (pcm16 (mono)), true), false, 0, &mono,
          allFrames, {} },
        { "AIFF-C 32-bit float", "a.aifc", aiffFile (commChunk (1, 3000, "fl32", 32) + ssndChunk (floats (mono, 4, true)), true), false, 0,
          &mono, allFrames, {} },
        { "AIFF with its sound before COMM", "a.aiff", aiffFile (ssndChunk (pcm16 (mono, true)) + commChunk (1, 3000), false), false, 0,
          &mono, allFrames, {} },
        { "AIFF cut short", "a.aiff", monoAiff.substr (0, monoAiff.size() - 3000), false, 0, &mono, 1500,
          "the header promises 3000 frames but the file holds 1500" },
        { "AIFF-C mu-law", "a.aifc", aiffFile (commChunk (1, 3000, "ulaw", 8) + ssndChunk (std::string (3000, 'x')), true), false, 3,
          nullptr, noOutput, "AIFF-C compression 'ulaw' is not supported" },
        { "Ogg", "a.ogg", "OggS" + std::string (60, '\0'), false, 3, nullptr, noOutput, "an Ogg file" },
        { "MIDI given as audio", "a.wav", "MThd" + std::string (60, '\0'), false, 3, nullptr, noOutput, "a MIDI file (give it with --midi)" },
        { "empty file", "a.wav", "", false, 3, nullptr, noOutput, "the file is empty" },
        { "a few bytes", "a.wav", "RIFF", false, 3, nullptr, noOutput, "damaged header: the file ends after 4 bytes" },
    };
#if TESSARAN_RENDER_FLAC
    const auto flac = flacBytes (stereo);
    rows.push_back ({ "FLAC", "a.flac", flac, false, 0, &stereo, allFrames, {} });
    rows.push_back ({ "FLAC named .wav", "flac.wav", flac, false, 0, &stereo, allFrames, {} });
    rows.push_back ({ "FLAC of unknown length, through a pipe", "a.flac", withUnknownLength (flac), true, 0, &stereo, allFrames, {} });
    // How many frames survive depends on where the cut falls among the compressed blocks, so
    // neither the row nor its message gives a count.
    rows.push_back ({ "FLAC cut short", "a.flac", flac.substr (0, flac.size() / 2), false, 0, &stereo, someFrames,
                      "the header promises 4800 frames but the file holds" });
    // A ten-byte tag header: "ID3", two version bytes, a flags byte and a four-byte size of 10,
    // matched by ten filler bytes. The FLAC stream thus starts at byte 20.
    rows.push_back ({ "FLAC after an ID3 tag", "a.flac", "ID3" + std::string ("\x04\0\0\0\0\0\x0A", 7) + std::string (10, 'T') + flac,
                      false, 0, &stereo, allFrames, {} });
#endif

    const auto out = file ("out.wav");
    for (const auto& row : rows)
    {
        // Without this, the output of an earlier row could pass for this row's, or make a row that
        // rightly wrote nothing fail.
        out.deleteFile();
        const auto input = writeBytes (row.fileName, row.bytes);
        // The input has to come first: the pipe script takes it as $1, shifts it away and puts
        // /dev/stdin in its place, leaving the output and the options in order. The pipeline's
        // exit code is that of its last command, the renderer.
        juce::StringArray args { input.getFullPathName(), out.getFullPathName() };
        args.addArray (passThrough);
        // Through a pipe the renderer reads its standard input, a stream with no length and no going back.
        const auto result = row.throughPipe ? runShell ("f=$1; shift; cat \"$f\" | \"$0\" /dev/stdin \"$@\"", args) : run (args);
        EXPECT_EQ (result.code, row.code) << row.name << "\n" << result.output;
        // The arguments include --quiet, so rows that succeed with a text here also check that the
        // warning is printed in spite of it.
        if (row.says.isNotEmpty())
            EXPECT_TRUE (result.output.contains (row.says)) << row.name << "\n" << result.output;
        else
            EXPECT_FALSE (result.output.contains ("warning")) << row.name << "\n" << result.output;
        input.deleteFile();

        if (row.source == nullptr)
        {
            EXPECT_FALSE (out.exists()) << row.name;
            continue;
        }
        // `readWav` gives an empty buffer when there is no readable file, so a missing output
        // fails the checks below instead of stopping the loop.
        const auto rendered = readWav (out).samples;
        const int total = row.source->getNumSamples();
        const int frames = rendered.getNumSamples();
        if (row.frames == allFrames)
            EXPECT_EQ (frames, total) << row.name;
        else if (row.frames == someFrames)
            EXPECT_TRUE (frames > 0 && frames < total) << row.name << ": " << frames;
        else
            EXPECT_EQ (frames, row.frames) << row.name;
        // Exactly the frames the file holds, in order, and nothing invented.
        juce::AudioBuffer<float> present (row.source->getNumChannels(), std::min (frames, total));
        // The source is cut to the smaller of the two lengths, so a wrong frame count is reported
        // above and the copy still stays within the source.
        for (int ch = 0; ch < present.getNumChannels(); ++ch)
            present.copyFrom (ch, 0, *row.source, ch, 0, present.getNumSamples());
        // Needs its own check, since `maxDifference` accepts extra channels in its first argument.
        EXPECT_EQ (rendered.getNumChannels(), row.source->getNumChannels()) << row.name;
        // Samples are compared at equal positions, so output that came late would fail too. The
        // limit is far below one 16-bit step, about 3.1e-5, so a sample off by a single step is
        // caught.
        EXPECT_LT (maxDifference (rendered, present), 1.0e-6f) << row.name;
    }
}
