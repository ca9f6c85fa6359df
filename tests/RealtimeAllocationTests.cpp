// Replaces the global allocation functions of this test binary so a test can count the heap
// allocations its own thread makes while the processor runs.
#include "TestHelpers.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Each thread has its own flag, so memory taken by other threads while a counter is alive is left
// out of the total.
thread_local bool countingAllocations = false;
// Shared by the operators below, which may run on more than one thread. Relaxed order is enough,
// since nothing but the total is read from it.
std::atomic<long> allocationCount { 0 };

void* countedAlloc (std::size_t size)
{
    if (countingAllocations)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    // malloc may answer a request for 0 bytes with null, which would look like a failure here, so
    // at least 1 byte is asked for.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// One at a time: a second counter would zero the first one's total, and its end would stop the
// counting for both.
struct AllocationCounter
{
    AllocationCounter() { allocationCount = 0; countingAllocations = true; }
    ~AllocationCounter() { countingAllocations = false; }
    long count() const { return allocationCount.load(); }
};
}

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
// Repeats the counting rather than calling countedAlloc, whose bad_alloc would end the program if
// it left a noexcept function. A failure comes back as null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (countingAllocations)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
// Every form of new above draws from malloc, so free is the match for each form of delete.
// Releases are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using P = TessaranAudioProcessor;
using namespace testing_support;

namespace
{
// Heavy settings: every random shape, drive, feedback, spread, all 24 routes, synced and free LFOs.
void makeEverythingBusy (P& p)
{
    setPlain (p, "ringWave", 10.0f);
    setPlain (p, "amWave", 9.0f);
    setPlain (p, "ringShape", 100.0f);
    setPlain (p, "ringDrive", 12.0f);
    setPlain (p, "amDrive", 6.0f);
    setPlain (p, "ringSpread", 100.0f);
    setPlain (p, "amSpread", 50.0f);
    setPlain (p, "ringFeedback", 95.0f);
    setPlain (p, "amBias", -30.0f);
    for (int i = 0; i < 4; ++i)
    {
        setPlain (p, P::lfoID (i, "Sync"), (float) (i % 2));
        setPlain (p, P::lfoID (i, "Wave"), (float) (i + 3));
        setPlain (p, P::lfoID (i, "Fade"), 0.5f);
        setPlain (p, P::wanderID (i, "Rate"), 2.0f);
        setPlain (p, P::wanderID (i, "Sync"), (float) (i % 2));
    }
    for (int i = 0; i < 24; ++i)
    {
        setPlain (p, P::modID (i, "Enabled"), 1.0f);
        // The remainders pair sources and destinations unevenly: route 21 joins source 10 to
        // destination 22, while route 22 joins source 11 to destination 1 again.
        setPlain (p, P::modID (i, "Source"), (float) (1 + i % 12));
        setPlain (p, P::modID (i, "Destination"), (float) (1 + i % 22));
        setPlain (p, P::modID (i, "Depth"), (i % 2 ? -60.0f : 80.0f));
    }
}
}

TEST (RealtimeGuard, ProcessBlockNeverAllocates)
{
    // Six limiter modes in Standard, then the same six in Clean: run 8 is mode 2 in Clean.
    for (int run = 0; run < 12; ++run)
    {
        const int limiterMode = run % 6;
        const bool clean = run >= 6;
        P p;
        if (clean)
            p.setQuality (P::Quality::clean);
        makeEverythingBusy (p);
        // Controllers that move parameters from the audio thread, and a learn armed part-way.
        p.setMidiCcSlot (0, { 1, 0, p.learnableIndexOf ("ringMix"), false, false });
        p.setMidiCcSlot (1, { 128, 1, p.learnableIndexOf ("amWave"), true, true });
        setPlain (p, "limiterMode", (float) limiterMode);
        FakePlayHead head;
        head.bpm = 128.0;
        head.ppq = 0.0;
        head.playing = true;
        p.setPlayHead (&head);

        constexpr int maxBlock = 1024;
        p.prepareToPlay (48000.0, maxBlock);
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        // Room for the four short events of a block, taken before counting starts so that addEvent
        // need not grow the buffer.
        midi.ensureSize (256);
        juce::Random rng (limiterMode);

        // Built after all the set-up, whose allocations are allowed. From here the loop itself
        // must stay off the heap too.
        AllocationCounter counter;
        double ppq = 0.0;
        for (int block = 0; block < 400; ++block)
        {
            const int n = block % 7 == 0 ? maxBlock : 1 + rng.nextInt (maxBlock);
            // The last argument keeps the storage made for maxBlock, so a shorter block costs no
            // allocation.
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);

            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 0);
            // The velocity runs from 1 to 120, never 0, which MIDI reads as a note-off.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) (1 + block % 120)), n / 2);
            midi.addEvent (juce::MidiMessage::channelPressureChange (2, block % 128), n - 1);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, block * 40 % 16384), n - 1);

            head.ppq = ppq;
            head.playing = (block / 50) % 2 == 0;
            p.processBlock (buffer, midi);
            if (block % 13 == 0)
                p.processBlockBypassed (buffer, midi);
            // Beats per second times the block's seconds: 1024 samples add about 0.0455 beats. The
            // position also moves on while the transport is stopped.
            ppq += 128.0 / 60.0 * n / 48000.0;
            if (block % 97 == 0)
                p.dspResetPending = true;
            if (block == 200)
                p.midiLearnSlot = 5;
            // Switching quality on the way, and back and forth through the fades: the other path's
            // buffers were made in prepareToPlay. The switch itself is the message thread's (it
            // writes the state tree), so its allocations do not count.
            if (block == 300 || block == 302 || block == 303 || block == 330)
            {
                // Lowering the flag keeps the total so far, where a new counter would clear it.
                countingAllocations = false;
                p.setQuality (p.getQuality() == P::Quality::clean ? P::Quality::standard : P::Quality::clean);
                countingAllocations = true;
            }
        }
        EXPECT_EQ (counter.count(), 0) << "limiter mode " << limiterMode << (clean ? ", Clean" : ", Standard");
        // The play head is destroyed before the processor, being declared later, so the pointer to
        // it is dropped first.
        p.setPlayHead (nullptr);
    }
}

TEST (RealtimeGuard, CounterSeesAnAllocation)
{
    AllocationCounter counter;
    auto* v = new std::vector<int> (10);
    delete v;
    // One allocation for the vector object and one for its ten ints. This shows the replaced
    // operators are in use, without which a count of zero above would prove nothing.
    EXPECT_GE (counter.count(), 2);
}
