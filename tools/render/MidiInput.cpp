#include "MidiInput.h"

#include "SettingsFiles.h"

namespace tessaran::render
{
namespace
{
// Far beyond any file of gestures; the events of one this size already take half a gigabyte.
constexpr juce::int64 maxMidiFileBytes = 16 << 20;

// Seconds at a tick, from the tempo changes of all tracks: one segment per change, found by a
// binary search, instead of a walk through every change for every event.
class TempoMap
{
public:
    TempoMap (const juce::MidiFile& midi, double ticksPerQuarter)
    {
        std::vector<std::pair<double, double>> changes; // tick, seconds per quarter note
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* e : *midi.getTrack (t))
                if (e->message.isTempoMetaEvent())
                    changes.emplace_back (e->message.getTimeStamp(), e->message.getTempoSecondsPerQuarterNote());
        std::stable_sort (changes.begin(), changes.end(), [] (auto& a, auto& b) { return a.first < b.first; });

        const double tickLength = 1.0 / ticksPerQuarter;
        segments.push_back ({ 0.0, 0.0, 0.5 * tickLength }); // 120 BPM until the first change
        for (const auto& [tick, secondsPerQuarter] : changes)
        {
            const auto& last = segments.back();
            segments.push_back ({ tick, last.seconds + (tick - last.tick) * last.secondsPerTick, tickLength * secondsPerQuarter });
        }
    }

    double seconds (double tick) const
    {
        // The last segment starting at or before the tick; of several at one tick, the last change.
        auto after = std::upper_bound (segments.begin(), segments.end(), tick, [] (double t, const Segment& s) { return t < s.tick; });
        const auto& s = *std::prev (after);
        return s.seconds + (tick - s.tick) * s.secondsPerTick;
    }

private:
    struct Segment
    {
        double tick, seconds, secondsPerTick;
    };
    std::vector<Segment> segments;
};

// MidiBuffer::addEvent looks for an event's place from the start of the buffer, so n events at one
// moment take n² steps. Events here come in time order and go straight onto the end of the raw data,
// in the layout addEvent writes; that layout is checked against addEvent once, and addEvent is used
// should it ever differ.
void appendRaw (juce::MidiBuffer& buffer, const juce::MidiMessage& m, int sample)
{
    const auto size = m.getRawDataSize();
    const int at = buffer.data.size();
    buffer.data.resize (at + (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + size);
    auto* d = buffer.data.getRawDataPointer() + at;
    juce::writeUnaligned<juce::int32> (d, sample);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) size);
    std::memcpy (d + sizeof (juce::int32) + sizeof (juce::uint16), m.getRawData(), (size_t) size);
}

bool appendingMatchesAddEvent()
{
    static const bool same = []
    {
        const auto a = juce::MidiMessage::controllerEvent (3, 7, 100);
        const auto b = juce::MidiMessage::channelPressureChange (2, 5);
        juce::MidiBuffer added, appended;
        added.addEvent (a, 5);
        added.addEvent (b, 9);
        appendRaw (appended, a, 5);
        appendRaw (appended, b, 9);
        return added.data == appended.data;
    }();
    return same;
}
}

MidiInput::MidiInput (const juce::File& file, double sampleRate)
{
    const auto fail = [&] (const juce::String& why)
    { throw Failure { settingsProblem, "cannot use MIDI file " + file.getFullPathName() + ": " + why }; };

    checkSettingsFile (file, "MIDI file", maxMidiFileBytes);
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        fail ("cannot be read");

    juce::MemoryInputStream stream (bytes, false);
    juce::MidiFile midi;
    // No note-offs made up for unmatched note-ons: that pairing takes time growing with the square of
    // the events, and the effect never reads note-offs.
    if (! midi.readFrom (stream, false))
        fail ("not a Standard MIDI File");

    // Ticks per quarter note, or SMPTE frames per second times ticks per frame.
    const int format = midi.getTimeFormat();
    const double ticksPerQuarter = format > 0 ? (double) format : 0.0;
    const double ticksPerSecond = format < 0 ? (double) (-(format >> 8) * (format & 0xFF)) : 0.0;
    if (format == 0 || (format < 0 && ticksPerSecond <= 0.0))
        fail ("damaged header (a time division of " + juce::String (format) + ")");
    const TempoMap tempo (midi, format > 0 ? ticksPerQuarter : 1.0);

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
            if (! e->message.isMetaEvent() && ! e->message.isSysEx())
            {
                const double tick = e->message.getTimeStamp();
                const double seconds = format > 0 ? tempo.seconds (tick) : tick / ticksPerSecond;
                const double position = std::clamp (seconds, 0.0, 1.0e9) * sampleRate;
                events.push_back ({ (juce::int64) std::llround (position), e->message });
            }
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.sample < b.sample; });
}

void MidiInput::fill (juce::MidiBuffer& buffer, juce::int64 start, int n)
{
    buffer.clear();
    const bool append = appendingMatchesAddEvent();
    for (; next < events.size() && events[next].sample < start + n; ++next)
    {
        const int at = (int) std::max<juce::int64> (0, events[next].sample - start);
        if (append)
            appendRaw (buffer, events[next].message, at);
        else
            buffer.addEvent (events[next].message, at);
    }
}
}
