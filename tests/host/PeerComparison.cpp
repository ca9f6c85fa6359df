// `tessaran_host_check --compare-peers`: the same stereo noise through Tessaran (VST3 and LV2) and
// through the ring modulators Debian packages as LV2, in one process, at 48 kHz and host blocks
// of 32 to 2048 samples; prints the CPU time of each as instances in real time on one core,
// Tessaran's share of each peer's CPU time, and the targets set for it.
// `--compare-peers --instructions`, run under callgrind with --collect-atstart=no (see
// bench/peer_instructions.sh), processes one second of each instead and dumps the instructions
// counted inside processBlock for each plug-in and block size.
#include "HostFixture.h"
#include "PeerComparison.h"

#include <ctime>
#include <map>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_TOGGLE_COLLECT
 #define CALLGRIND_DUMP_STATS_AT(label) (void) (label)
#endif

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSizes[] = { 32, 64, 128, 256, 512, 2048 };
constexpr int seconds = 10;   // of audio per timed run
constexpr int attempts = 5;   // timed runs of each plug-in, interleaved; the best counts
constexpr int maxBlock = 2048;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct PlayingTransport : juce::AudioPlayHead
{
    juce::int64 position = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setPpqPosition ((double) position / rate * 2.0);
        return info;
    }
};

void setByName (juce::AudioPluginInstance& p, const juce::String& name, float normalised)
{
    if (auto* param = hostcheck::findParameter (p, name))
        param->setValueNotifyingHost (normalised);
    else
        std::printf ("  (no parameter '%s')\n", name.toRawUTF8());
}

// Choice entry k of n, as a host sets it.
float choice (int k, int n) { return (float) k / (float) (n - 1); }

// An LFO rate in Hz on the parameter's normalised scale (0.01 to 20 Hz, 0.5 Hz at mid travel).
float lfoRateNormalised (float hz)
{
    const juce::NormalisableRange<float> range (0.01f, 20.0f, 0.001f, 0.18690357f);
    return range.convertTo0to1 (hz);
}

void heavyStages (juce::AudioPluginInstance& p)
{
    for (auto* stage : { "Ring", "AM" })
    {
        const juce::String s (stage);
        setByName (p, s + " Waveform", 1.0f); // Smooth Random, the last entry
        setByName (p, s + " Shape", 1.0f);
        setByName (p, s + " Drive", 1.0f);
        setByName (p, s + " Spread", 1.0f);
    }
    setByName (p, "Ring Feedback", 0.95f);
}

// The same patch as the processBlock benchmark's: LFOs 1 and 3 free-running (Sine at 2 Hz, Smooth
// Random at 5 Hz), LFOs 2 and 4 locked to the playing transport (Saw Up, S&H), the four Wanders,
// and 24 routes from the LFOs and Wanders to every destination.
void heavyWithModulation (juce::AudioPluginInstance& p)
{
    heavyStages (p);
    struct Lfo { bool sync; int wave; float rate; };
    const Lfo lfos[] = { { false, 0, 2.0f }, { true, 2, 0.5f }, { false, 6, 5.0f }, { true, 5, 0.5f } };
    for (int i = 1; i <= 4; ++i)
    {
        const auto lfo = "LFO " + juce::String (i);
        const auto& settings = lfos[i - 1];
        setByName (p, lfo + " Sync", settings.sync ? 1.0f : 0.0f);
        setByName (p, lfo + " Wave", choice (settings.wave, 7));
        if (auto* param = hostcheck::findParameter (p, lfo + " Rate"))
            param->setValueNotifyingHost (lfoRateNormalised (settings.rate));
    }
    for (int r = 1; r <= 24; ++r)
    {
        const auto row = "Mod " + juce::String (r);
        setByName (p, row + " Enabled", 1.0f);
        setByName (p, row + " Source", choice (1 + (r - 1) % 8, 13));      // the LFOs and Wanders
        setByName (p, row + " Destination", choice (1 + (r - 1) % 22, 23)); // every destination
        setByName (p, row + " Depth", r % 2 ? 0.8f : 0.3f);
    }
}

struct Peer
{
    juce::String label;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::function<void (juce::AudioPluginInstance&)> setUp;
    bool transport = false;
    bool tessaran = false;
    PlayingTransport playHead {};
    std::map<int, double> cpu; // best CPU seconds by block size
};

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::String& uri, juce::String& why)
{
    for (auto* format : hostcheck::formats().getFormats())
        if (format->getName() == "LV2")
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, uri);
            if (found.isEmpty())
            {
                why = "not found (is it installed in /usr/lib/lv2?)";
                return {};
            }
            return hostcheck::formats().createPluginInstance (*found[0], rate, maxBlock, why);
        }
    why = "no LV2 format";
    return {};
}

void prepare (Peer& peer, int block)
{
    auto& p = *peer.instance;
    p.releaseResources();
    p.setPlayConfigDetails (2, 2, rate, block);
    p.setPlayHead (peer.transport ? &peer.playHead : nullptr);
    p.prepareToPlay (rate, block);
}

// Feeds `frames` of the noise through the plug-in in blocks; returns the CPU time its processBlock
// calls took with the copies into the buffer (the same for every plug-in). With `count`, only the
// processBlock calls are counted by callgrind.
double run (Peer& peer, const juce::AudioBuffer<float>& noise, juce::AudioBuffer<float>& buffer, int block,
            int frames, bool count)
{
    auto& p = *peer.instance;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> io (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), block);
    const double start = threadCpuSeconds();
    for (int done = 0; done + block <= frames; done += block)
    {
        const int pos = done % (noise.getNumSamples() - maxBlock);
        for (int ch = 0; ch < io.getNumChannels(); ++ch)
            io.copyFrom (ch, 0, noise, ch % 2, pos, block);
        if (count)
            CALLGRIND_TOGGLE_COLLECT;
        p.processBlock (io, midi);
        if (count)
            CALLGRIND_TOGGLE_COLLECT;
        peer.playHead.position += block; // a song that plays on without a jump
    }
    return threadCpuSeconds() - start;
}

void printTable (const char* title, const std::vector<const Peer*>& rows, const std::function<juce::String (const Peer&, int)>& cell)
{
    std::printf ("\n%s\n\n%-42s", title, "host block size:");
    for (int block : blockSizes)
        std::printf (" %7d", block);
    std::printf ("\n");
    for (const auto* r : rows)
    {
        std::printf ("%-42s", r->label.toRawUTF8());
        for (int block : blockSizes)
            std::printf (" %7s", cell (*r, block).toRawUTF8());
        std::printf ("\n");
    }
}

const Peer* find (const std::vector<Peer>& runs, const juce::String& label)
{
    for (const auto& r : runs)
        if (r.label == label && r.instance != nullptr)
            return &r;
    return nullptr;
}

// One line of the targets: Tessaran's figure for each format, met when both are within the limit
// (no limit: the figures alone).
void printTarget (const std::vector<Peer>& runs, const char* what, double limit,
                  const std::function<double (const Peer&)>& figure, const char* setup)
{
    std::printf ("%-66s", what);
    bool met = true, any = false;
    for (auto* format : { "LV2", "VST3" })
        if (const auto* t = find (runs, juce::String ("Tessaran ") + format + ", " + setup))
        {
            const double value = figure (*t);
            std::printf ("  %s %.2f", format, value);
            met = met && value <= limit;
            any = true;
        }
    std::printf ("%s\n", limit <= 0.0 ? "" : ! any ? "   not measured" : met ? "   met" : "   NOT MET");
}
}

int comparePeers (bool countInstructions)
{
    // Tessaran's bundle comes from the build folder; the peers from the system's LV2 folder.
    for (auto* format : hostcheck::formats().getFormats())
        if (format->getName() == "LV2")
            format->searchPathsForPlugins (juce::FileSearchPath ("/usr/lib/lv2;/usr/local/lib/lv2"), true, false);

    const int frames = (int) rate * (countInstructions ? 1 : seconds);
    juce::AudioBuffer<float> noise (2, (int) rate + maxBlock);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    std::vector<Peer> runs;
    // The instruction count is the LV2 host's (valgrind and the VST3 wrapper's threads do not mix well).
    const std::vector<const char*> formats = countInstructions ? std::vector<const char*> { "LV2" }
                                                               : std::vector<const char*> { "VST3", "LV2" };
    for (auto* format : formats)
    {
        const juce::String name = juce::String ("Tessaran ") + format;
        runs.push_back ({ name + ", defaults", hostcheck::load (format, rate, maxBlock), {}, false, true });
        runs.push_back ({ name + ", heavy stages", hostcheck::load (format, rate, maxBlock), heavyStages, false, true });
        runs.push_back ({ name + ", heavy + modulation", hostcheck::load (format, rate, maxBlock), heavyWithModulation, true, true });
    }
    const std::pair<const char*, const char*> peers[] = {
        { "Calf Ring Modulator (LV2)", "http://calf.sourceforge.net/plugins/RingModulator" },
        { "mda RingMod (LV2)", "http://drobilla.net/plugins/mda/RingMod" },
    };
    for (const auto& [label, uri] : peers)
    {
        juce::String why;
        auto instance = loadLv2 (uri, why);
        if (instance == nullptr)
            std::printf ("%s: cannot be loaded by the framework's LV2 host: %s\n", label, why.toRawUTF8());
        else
            runs.push_back ({ label, std::move (instance), {}, false, false });
    }
    for (auto& r : runs)
        if (r.instance != nullptr && r.setUp)
            r.setUp (*r.instance);

    juce::AudioBuffer<float> buffer (2, maxBlock);
    for (int block : blockSizes)
    {
        for (auto& r : runs)
            if (r.instance != nullptr)
                prepare (r, block);
        if (countInstructions)
        {
            for (auto& r : runs)
                if (r.instance != nullptr)
                {
                    run (r, noise, buffer, block, frames, true);
                    const auto label = r.label + "|" + juce::String (block) + "|" + juce::String (frames / block * block);
                    CALLGRIND_DUMP_STATS_AT (label.toRawUTF8());
                }
            continue;
        }
        // Interleaved, so that a change in the machine's load between runs touches every plug-in.
        for (int attempt = 0; attempt < attempts; ++attempt)
            for (auto& r : runs)
                if (r.instance != nullptr)
                {
                    const double t = run (r, noise, buffer, block, frames, false);
                    r.cpu[block] = r.cpu.count (block) != 0 ? std::min (r.cpu[block], t) : t;
                }
    }
    for (auto& r : runs)
        if (r.instance != nullptr)
        {
            r.instance->releaseResources();
            r.instance->setPlayHead (nullptr);
        }
    if (countInstructions)
        return 0;

    std::vector<const Peer*> measured, tessaran;
    for (const auto& r : runs)
        if (r.instance != nullptr)
        {
            measured.push_back (&r);
            if (r.tessaran)
                tessaran.push_back (&r);
        }
    std::printf ("\n%d s of stereo noise at 48 kHz per run, CPU time of this thread, best of %d interleaved runs.\n", seconds, attempts);
    printTable ("Instances in real time on one core (seconds of audio per second of CPU):", measured,
                [] (const Peer& r, int block) { return juce::String (juce::roundToInt (seconds / r.cpu.at (block))); });
    for (const auto& [label, uri] : peers)
        if (const auto* peer = find (runs, label))
            printTable (("Tessaran's CPU time as a share of " + juce::String (label) + "'s (below 1: cheaper):").toRawUTF8(), tessaran,
                        [peer] (const Peer& t, int block) { return juce::String (t.cpu.at (block) / peer->cpu.at (block), 2); });

    const auto* calf = find (runs, "Calf Ring Modulator (LV2)");
    std::printf ("\nTargets, 256-sample blocks:\n\n");
    if (calf != nullptr)
    {
        printTarget (runs, "heavy + modulation, share of Calf's CPU time, at most 0.60:", 0.6,
                     [calf] (const Peer& t) { return t.cpu.at (256) / calf->cpu.at (256); }, "heavy + modulation");
        printTarget (runs, "defaults, share of Calf's CPU time, at most 0.25:", 0.25,
                     [calf] (const Peer& t) { return t.cpu.at (256) / calf->cpu.at (256); }, "defaults");
    }
    // The plug-in's own figure is tessaran_bench's; hosted, each block also pays the wrapper's and
    // the host's work on every one of the 195 parameters.
    printTarget (runs, "defaults, CPU per frame at 32-sample blocks over 256, as hosted:", 0.0,
                 [] (const Peer& t) { return t.cpu.at (32) / t.cpu.at (256); }, "defaults");
    return 0;
}
