// `tessaran_host_check --compare-peers`: the same 30 s of stereo noise through Tessaran (VST3 and
// LV2) and through the ring modulators Debian packages as LV2, in one process, 256-sample blocks
// at 48 kHz; prints the CPU time of each and Tessaran's ratio to each peer.
#include "HostFixture.h"
#include "PeerComparison.h"

#include <ctime>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int seconds = 30;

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

// The same patch as the processBlock benchmark's: all four LFOs synced to the playing transport
// (each with another wave), and 24 routes from the LFOs and Wanders to every destination.
void heavyWithModulation (juce::AudioPluginInstance& p)
{
    heavyStages (p);
    for (int i = 1; i <= 4; ++i)
    {
        const auto lfo = "LFO " + juce::String (i);
        setByName (p, lfo + " Sync", 1.0f);
        setByName (p, lfo + " Wave", choice (i + 1, 7)); // Saw Up, Saw Down, Square, S&H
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
    double cpu = 0.0;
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
            return hostcheck::formats().createPluginInstance (*found[0], rate, block, why);
        }
    why = "no LV2 format";
    return {};
}

double run (Peer& peer, const juce::AudioBuffer<float>& noise)
{
    auto& p = *peer.instance;
    p.setPlayConfigDetails (2, 2, rate, block);
    if (peer.setUp)
        peer.setUp (p);
    PlayingTransport transport;
    if (peer.transport)
        p.setPlayHead (&transport);
    p.prepareToPlay (rate, block);

    const int channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (std::max (2, channels), block);
    juce::MidiBuffer midi;
    double best = 1.0e9;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const double start = threadCpuSeconds();
        for (int pos = 0; pos + block <= noise.getNumSamples(); pos += block)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, noise, ch % 2, pos, block);
            transport.position = pos;
            p.processBlock (buffer, midi);
        }
        best = std::min (best, threadCpuSeconds() - start);
    }
    p.releaseResources();
    p.setPlayHead (nullptr);
    return best;
}
}

int comparePeers()
{
    // Tessaran's bundle comes from the build folder; the peers from the system's LV2 folder.
    for (auto* format : hostcheck::formats().getFormats())
        if (format->getName() == "LV2")
            format->searchPathsForPlugins (juce::FileSearchPath ("/usr/lib/lv2;/usr/local/lib/lv2"), true, false);

    juce::AudioBuffer<float> noise (2, (int) rate * seconds);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    std::vector<Peer> runs;
    for (auto* format : { "VST3", "LV2" })
    {
        runs.push_back ({ juce::String ("Tessaran ") + format + ", defaults", hostcheck::load (format, rate, block), {}, false });
        runs.push_back ({ juce::String ("Tessaran ") + format + ", heavy stages", hostcheck::load (format, rate, block), heavyStages, false });
        runs.push_back ({ juce::String ("Tessaran ") + format + ", heavy + modulation", hostcheck::load (format, rate, block),
                          heavyWithModulation, true });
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
            runs.push_back ({ label, std::move (instance), {}, false });
    }

    std::printf ("\n%d s of stereo noise, 48 kHz, %d-sample blocks, best of 3, CPU time of this thread:\n\n", seconds, block);
    std::printf ("%-42s %10s %12s\n", "plug-in", "CPU s", "x real time");
    for (auto& r : runs)
    {
        if (r.instance == nullptr)
        {
            std::printf ("%-42s %10s\n", r.label.toRawUTF8(), "not loaded");
            continue;
        }
        r.cpu = run (r, noise);
        std::printf ("%-42s %10.3f %12.0f\n", r.label.toRawUTF8(), r.cpu, seconds / r.cpu);
    }

    std::printf ("\nTessaran's CPU time as a share of each peer's (below 1: cheaper):\n\n");
    for (auto& peer : runs)
    {
        if (peer.label.startsWith ("Tessaran") || peer.cpu <= 0.0)
            continue;
        for (auto& t : runs)
            if (t.label.startsWith ("Tessaran") && t.cpu > 0.0)
                std::printf ("%-42s vs %-28s %6.2f\n", t.label.toRawUTF8(), peer.label.toRawUTF8(), t.cpu / peer.cpu);
    }
    return 0;
}
