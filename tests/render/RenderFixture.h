// A folder of files made here, and the real tessaran-render command run on them.
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "../support/LookAhead.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if TESSARAN_RENDER_FLAC
 #include <FLAC/stream_encoder.h>
#endif

// The renderer is built with the same sanitizers as these tests, which allow for AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
 #define TESSARAN_RENDER_ASAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define TESSARAN_RENDER_ASAN 1
 #endif
#endif
#ifndef TESSARAN_RENDER_ASAN
 #define TESSARAN_RENDER_ASAN 0
#endif

namespace render_test
{
constexpr double rate = 48000.0;
constexpr int latency = testing_support::lookAheadAt (rate);

// How a child ended: its exit code, or minus the number of the signal that killed it (no exit code a
// test expects, so a crash is never taken for an ending it wanted).
struct Result
{
    int code;
    juce::String output;
};

// How a child started with spawn() ended: as above, and the processor time it used.
struct Ending
{
    int code = -1;
    double cpuSeconds = 0.0;
    long peakKiB = 0; // the most memory it held at once
};

// Little- and big-endian fields, for headers built byte by byte.
inline std::string le (uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += (char) (v >> (8 * i));
    return s;
}
inline std::string be (uint64_t v, int bytes)
{
    std::string s;
    for (int i = bytes; --i >= 0;)
        s += (char) (v >> (8 * i));
    return s;
}

// A chunk with a little-endian (WAV) or big-endian (AIFF) length, padded to an even length.
inline std::string chunk (const char* id, const std::string& body, bool bigEndian = false)
{
    const auto size = bigEndian ? be (body.size(), 4) : le (body.size(), 4);
    return std::string (id, 4) + size + body + (body.size() % 2 != 0 ? std::string (1, '\0') : std::string());
}

inline std::string fmtChunk (int tag, int channels, int bits, int sampleRate = (int) rate)
{
    // In 64 bits: hostile channel counts make the byte rate overflow an int; the field keeps its low 32 bits.
    const auto blockAlign = (uint64_t) channels * (uint64_t) bits / 8;
    return chunk ("fmt ", le ((uint64_t) tag, 2) + le ((uint64_t) channels, 2) + le ((uint64_t) sampleRate, 4)
                              + le ((uint64_t) sampleRate * blockAlign, 4) + le (blockAlign, 2) + le ((uint64_t) bits, 2));
}

// "RIFF", the length of what follows (or the one given), "WAVE", the chunks.
inline std::string wavFile (const std::string& chunks, std::optional<uint32_t> riffSize = {})
{
    return "RIFF" + le (riffSize.value_or ((uint32_t) chunks.size() + 4), 4) + "WAVE" + chunks;
}

// Interleaved 16-bit samples of the audio (which must hold multiples of 1/32768 to stay exact).
inline std::string pcm16 (const juce::AudioBuffer<float>& audio, bool bigEndian = false)
{
    std::string s;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            const auto v = (uint16_t) (int16_t) std::lround (audio.getSample (ch, i) * 32768.0f);
            s += bigEndian ? be (v, 2) : le (v, 2);
        }
    return s;
}

struct RenderTool : ::testing::Test
{
    juce::TemporaryFile folderName;
    juce::File dir;

    void SetUp() override
    {
        dir = folderName.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    Result run (juce::StringArray args) const
    {
        args.insert (0, TESSARAN_RENDER);
        return runCommand (args);
    }

    // A shell command line around the renderer: the script gets the renderer as $0 and args as $1...
    // A script that ends by exec'ing the renderer passes on how it ended, a crash included.
    static Result runShell (const juce::String& script, const juce::StringArray& args)
    {
        juce::StringArray command { "/bin/bash", "-c", script, TESSARAN_RENDER };
        command.addArray (args);
        return runCommand (command);
    }

    // Runs the command to its end (a generous cap aside), its standard output and error captured.
    static Result runCommand (const juce::StringArray& command)
    {
        int pipe[2];
        if (::pipe2 (pipe, O_CLOEXEC) != 0)
            return { -1000, "no pipe" };
        const pid_t pid = start (command, pipe[1]);
        ::close (pipe[1]);
        std::string text;
        char buffer[4096];
        const auto deadline = juce::Time::getMillisecondCounter() + 300000u;
        bool timedOut = false;
        for (;;)
        {
            pollfd ready { pipe[0], POLLIN, 0 };
            const auto left = (int) (deadline - juce::Time::getMillisecondCounter());
            if (left <= 0 || ::poll (&ready, 1, left) == 0)
            {
                timedOut = true;
                break;
            }
            const auto n = ::read (pipe[0], buffer, sizeof (buffer));
            if (n > 0)
                text.append (buffer, (size_t) n);
            else if (n == 0 || errno != EINTR)
                break;
        }
        ::close (pipe[0]);
        if (timedOut)
            ::kill (pid, SIGKILL);
        const auto ending = waitFor (pid);
        if (timedOut)
            text += "\n[still running after 300 s: killed]";
        else if (ending.code < 0)
            text += "\n[ended by signal " + std::to_string (-ending.code) + "]";
        return { ending.code, juce::String::fromUTF8 (text.data(), (int) text.size()) };
    }

    // Starts the renderer as this process's own child, its output going to a file: its process id is
    // then at hand for signals, and its processor time once it ends.
    static pid_t spawn (const juce::StringArray& args, const juce::File& log)
    {
        juce::StringArray command { TESSARAN_RENDER };
        command.addArray (args);
        const int fd = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const auto pid = start (command, fd);
        ::close (fd);
        return pid;
    }

    // command[0] with the rest as its arguments, standard output and error going to output.
    static pid_t start (const juce::StringArray& command, int output)
    {
        std::vector<std::string> strings;
        for (const auto& a : command)
            strings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::dup2 (output, 1);
            ::dup2 (output, 2);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
        return pid;
    }

    static Ending waitFor (pid_t pid)
    {
        int status = 0;
        rusage usage {};
        pid_t waited;
        do
            waited = ::wait4 (pid, &status, 0, &usage);
        while (waited < 0 && errno == EINTR);
        if (waited != pid)
            return { -1000, 0.0, 0 };
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
        return { WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status), seconds (usage.ru_utime) + seconds (usage.ru_stime),
                 usage.ru_maxrss };
    }

    juce::File writeBytes (const juce::String& name, const std::string& bytes) const
    {
        const auto f = file (name);
        f.deleteFile();
        juce::FileOutputStream (f).write (bytes.data(), bytes.size());
        return f;
    }

    // Writes float WAV data: exact, so comparisons need no quantisation allowance.
    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate = rate) const
    {
        const auto f = file (name);
        f.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (f), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return f;
    }

#if TESSARAN_RENDER_FLAC
    // 16-bit FLAC through the system encoder; the bytes of the file.
    std::string flacBytes (const juce::AudioBuffer<float>& audio) const
    {
        const auto f = file ("encoded.flac");
        std::vector<FLAC__int32> interleaved;
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                interleaved.push_back ((FLAC__int32) std::lround (audio.getSample (ch, i) * 32768.0f));
        auto* encoder = FLAC__stream_encoder_new();
        FLAC__stream_encoder_set_channels (encoder, (unsigned) audio.getNumChannels());
        FLAC__stream_encoder_set_bits_per_sample (encoder, 16);
        FLAC__stream_encoder_set_sample_rate (encoder, (unsigned) rate);
        FLAC__stream_encoder_set_blocksize (encoder, 1024);
        const bool ok = FLAC__stream_encoder_init_file (encoder, f.getFullPathName().toRawUTF8(), nullptr, nullptr)
                     == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
        if (ok)
            FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (unsigned) audio.getNumSamples());
        FLAC__stream_encoder_finish (encoder);
        FLAC__stream_encoder_delete (encoder);
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        f.deleteFile();
        return std::string (static_cast<const char*> (data.getData()), data.getSize());
    }
#endif

    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0;
        int bits = 0;
        bool isFloat = false;
    };

    static Audio readWav (const juce::File& f)
    {
        Audio a;
        auto stream = f.createInputStream();
        if (stream == nullptr)
            return a;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
        if (reader == nullptr)
            return a;
        a.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&a.samples, 0, (int) reader->lengthInSamples, 0, true, true);
        a.sampleRate = reader->sampleRate;
        a.bits = (int) reader->bitsPerSample;
        a.isFloat = reader->usesFloatingPointData;
        return a;
    }

    static juce::AudioBuffer<float> noise (int channels, int length, float level, int seed = 7)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> b (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
        return b;
    }

    // Noise on the 16-bit grid, so every integer format holds it exactly.
    static juce::AudioBuffer<float> noise16 (int channels, int length, int seed = 7)
    {
        auto b = noise (channels, length, 0.25f, seed);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, i, std::round (b.getSample (ch, i) * 32768.0f) / 32768.0f);
        return b;
    }

    static juce::AudioBuffer<float> constant (int length, float value)
    {
        juce::AudioBuffer<float> b (2, length);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, length);
        return b;
    }

    // The largest difference over b's length (a may be longer; shorter is a difference of 1e9).
    static float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumSamples() < b.getNumSamples() || a.getNumChannels() < b.getNumChannels())
            return 1.0e9f;
        float worst = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return worst;
    }

    // Exactly these names in the folder, hidden ones (a temporary output) included.
    ::testing::AssertionResult onlyTheseFilesExist (juce::StringArray names) const
    {
        juce::StringArray present;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
            present.add (f.getFileName());
        present.sort (false);
        names.sort (false);
        if (present == names)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the folder holds " << present.joinIntoString (", ") << "; expected "
                                             << names.joinIntoString (", ");
    }
};

// The settings that give the input back unchanged (both stages' mixes at 0), as float.
inline const juce::StringArray passThrough { "--set", "ringMix=0", "--set", "amMix=0", "--float", "--quiet" };
}
