#include "MidiInput.h"

#include "SettingsFiles.h"

namespace tessaran::render
{
namespace
{
// Far beyond any file of gestures.
constexpr juce::int64 maxMidiFileBytes = 16 << 20;

// What the renderer takes from a Standard MIDI File, read straight from its bytes without keeping
// anything per event: the time division, then each track's channel messages and tempo changes at
// their ticks.
class SmfReader
{
public:
    SmfReader (const uint8_t* bytes, size_t length) : data (bytes), size (length) {}

    // False for anything that is not a Standard MIDI File: no header, or a chunk running past the end.
    bool open()
    {
        size_t p = 0;
        // A RIFF wrapper ("RMID") may come first, the header a few words in.
        if (size >= 4 && std::memcmp (data, "RIFF", 4) == 0)
            for (p = 4; p <= 32 && p + 4 <= size && std::memcmp (data + p, "MThd", 4) != 0; p += 4) {}
        if (p + 14 > size || std::memcmp (data + p, "MThd", 4) != 0)
            return false;
        const auto headerLength = big32 (p + 4);
        const auto format = big16 (p + 8);
        tracks = big16 (p + 10);
        timeFormat = (int16_t) big16 (p + 12);
        if (headerLength < 6 || headerLength > size - p - 8 || format > 2 || (format == 0 && tracks != 1))
            return false;
        firstChunk = p + 8 + headerLength;

        for (size_t t = 0, at = firstChunk; t < tracks; ++t)
        {
            if (size - at < 8 || big32 (at + 4) > size - at - 8)
                return false;
            at += 8 + big32 (at + 4);
        }
        return true;
    }

    // Ticks per quarter note; negative for SMPTE time (the frame rate in the high byte).
    int division() const noexcept { return timeFormat; }

    // channel (tick, bytes, count) for every channel message and tempo (tick, seconds per quarter
    // note) for every tempo change, track by track in the file's order. A track ends where it is damaged.
    template <typename Channel, typename Tempo>
    void walk (Channel&& channel, Tempo&& tempo) const
    {
        for (size_t t = 0, at = firstChunk; t < tracks; ++t, at += 8 + big32 (at + 4))
            if (std::memcmp (data + at, "MTrk", 4) == 0)
                walkTrack (at + 8, at + 8 + big32 (at + 4), channel, tempo);
    }

private:
    const uint8_t* data;
    size_t size;
    size_t firstChunk = 0, tracks = 0;
    int16_t timeFormat = 0;

    uint32_t big32 (size_t p) const noexcept { return (uint32_t) data[p] << 24 | (uint32_t) data[p + 1] << 16 | (uint32_t) data[p + 2] << 8 | data[p + 3]; }
    uint16_t big16 (size_t p) const noexcept { return (uint16_t) (data[p] << 8 | data[p + 1]); }

    // A variable-length quantity of at most four bytes; false when the track ends first.
    bool number (size_t& p, size_t end, uint32_t& value) const noexcept
    {
        value = 0;
        for (int i = 0; i < 4 && p < end; ++i)
        {
            const auto b = data[p++];
            value = value << 7 | (b & 0x7Fu);
            if (b < 0x80)
                return true;
        }
        return false;
    }

    template <typename Channel, typename Tempo>
    void walkTrack (size_t p, size_t end, Channel& channel, Tempo& tempo) const
    {
        double tick = 0.0;
        uint8_t running = 0;
        uint32_t value = 0;
        while (p < end)
        {
            if (! number (p, end, value) || p >= end)
                return;
            tick += value;
            uint8_t status = data[p];
            if (status >= 0x80)
                ++p;
            else if (running != 0)
                status = running; // running status: the data bytes follow at once
            else
                return;

            if (status == 0xFF) // meta event: a type, a length, the data
            {
                if (p >= end)
                    return;
                const auto type = data[p++];
                if (! number (p, end, value) || value > end - p)
                    return;
                if (type == 0x51 && value >= 3)
                    tempo (tick, (double) ((uint32_t) data[p] << 16 | (uint32_t) data[p + 1] << 8 | data[p + 2]) / 1.0e6);
                p += value;
            }
            else if (status == 0xF0 || status == 0xF7) // system exclusive: a length, the data
            {
                if (! number (p, end, value) || value > end - p)
                    return;
                p += value;
            }
            else if (status > 0xF0) // system common and real-time messages, which files do not hold
                p += status == 0xF2 ? 2 : status == 0xF1 || status == 0xF3 ? 1 : 0;
            else
            {
                const size_t dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
                if (end - p < dataBytes)
                    return;
                const uint8_t message[3] = { status, data[p], dataBytes == 2 ? data[p + 1] : (uint8_t) 0 };
                channel (tick, message, (int) dataBytes + 1);
                p += dataBytes;
                running = status;
            }
        }
    }
};

// Seconds at a tick, from the tempo changes of all tracks: one segment per change, found by a
// binary search, instead of a walk through every change for every event.
class TempoMap
{
public:
    TempoMap (std::vector<std::pair<double, double>> changes, double ticksPerQuarter) // tick, seconds per quarter note
    {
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
void appendRaw (juce::MidiBuffer& buffer, const uint8_t* message, int size, int sample)
{
    const int at = buffer.data.size();
    buffer.data.resize (at + (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + size);
    auto* d = buffer.data.getRawDataPointer() + at;
    juce::writeUnaligned<juce::int32> (d, sample);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) size);
    std::memcpy (d + sizeof (juce::int32) + sizeof (juce::uint16), message, (size_t) size);
}

bool appendingMatchesAddEvent()
{
    static const bool same = []
    {
        const uint8_t a[] = { 0xB2, 7, 100 }, b[] = { 0xD1, 5 };
        juce::MidiBuffer added, appended;
        added.addEvent (a, 3, 5);
        added.addEvent (b, 2, 9);
        appendRaw (appended, a, 3, 5);
        appendRaw (appended, b, 2, 9);
        return added.data == appended.data;
    }();
    return same;
}
}

MidiInput::MidiInput (const juce::File& file, double sampleRate)
{
    const auto fail = [&] (const juce::String& why)
    { throw Failure { settingsProblem, "cannot use MIDI file " + file.getFullPathName() + ": " + why }; };

    const auto bytes = readSettingsFile (file, "MIDI file", maxMidiFileBytes);
    SmfReader midi (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    if (! midi.open())
        fail ("not a Standard MIDI File");

    // Ticks per quarter note, or SMPTE frames per second times ticks per frame.
    const int format = midi.division();
    const double ticksPerQuarter = format > 0 ? (double) format : 0.0;
    const double ticksPerSecond = format < 0 ? (double) (-(format >> 8) * (format & 0xFF)) : 0.0;
    if (format == 0 || (format < 0 && ticksPerSecond <= 0.0))
        fail ("damaged header (a time division of " + juce::String (format) + ")");

    // Once for the tempo changes and the count, once for the events themselves.
    std::vector<std::pair<double, double>> changes;
    size_t count = 0;
    midi.walk ([&] (double, const uint8_t*, int) { ++count; }, [&] (double tick, double secondsPerQuarter) { changes.emplace_back (tick, secondsPerQuarter); });
    if (count > maxEvents)
        fail ("it holds " + juce::String ((juce::int64) count) + " events, more than the " + juce::String ((juce::int64) maxEvents)
              + " this program takes");
    const TempoMap tempo (std::move (changes), format > 0 ? ticksPerQuarter : 1.0);

    events.reserve (count);
    midi.walk (
        [&] (double tick, const uint8_t* message, int size)
        {
            const double seconds = format > 0 ? tempo.seconds (tick) : tick / ticksPerSecond;
            const double position = std::clamp (seconds, 0.0, 1.0e9) * sampleRate;
            Event e { (juce::int64) std::llround (position), { message[0], message[1], message[2] }, (uint8_t) size };
            events.push_back (e);
        },
        [] (double, double) {});
    // Each track is in time order already; the sort merges them, the earlier track first at one moment.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.sample < b.sample; });
}

void MidiInput::fill (juce::MidiBuffer& buffer, juce::int64 start, int n)
{
    buffer.clear();
    const bool append = appendingMatchesAddEvent();
    for (; next < events.size() && events[next].sample < start + n; ++next)
    {
        const auto& e = events[next];
        const int at = (int) std::max<juce::int64> (0, e.sample - start);
        if (append)
            appendRaw (buffer, e.bytes, e.size, at);
        else
            buffer.addEvent (e.bytes, e.size, at);
    }
}
}
