#include "PluginProcessor.h"

#include "VectorClones.h"
#include "editor/PluginEditor.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
constexpr const char* lfoSuffixes[9] = { "Wave", "Rate", "Sync", "Division", "Phase", "Unipolar", "Retrigger", "Fade", "Offset" };
constexpr const char* wanderSuffixes[9] = { "Rate", "Sync", "Division", "Feel", "Smooth", "Range", "Unipolar", "Retrigger", "Offset" };
constexpr const char* matrixSuffixes[4] = { "Enabled", "Source", "Destination", "Depth" };

// Every control the same to the bit, as memcmp would say, without the call: whole words, no early
// exit, so the loop vectorises.
template <size_t N>
bool sameBits (const std::array<float, N>& a, const std::array<float, N>& b) noexcept
{
    uint32_t differ = 0;
    for (size_t k = 0; k < N; ++k)
    {
        uint32_t x, y;
        std::memcpy (&x, &a[k], sizeof x);
        std::memcpy (&y, &b[k], sizeof y);
        differ |= x ^ y;
    }
    return differ == 0;
}

// A NaN or infinity from the host would otherwise live on in feedback memory, the limiter's
// running sum and the envelope; silence it where the block enters. With `dry`, the cleaned
// input is also copied there in the same pass.
void replaceNonFinite (juce::AudioBuffer<float>& buffer, int channels, int numSamples,
                       juce::AudioBuffer<float>* dry = nullptr) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        float* __restrict data = buffer.getWritePointer (ch);
        float* __restrict copy = dry != nullptr ? dry->getWritePointer (ch) : nullptr;
        auto clean = [] (float x) noexcept
        {
            return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f; // false for NaN and infinities
        };
        if (copy != nullptr)
            for (int i = 0; i < numSamples; ++i)
                copy[i] = data[i] = clean (data[i]);
        else
            for (int i = 0; i < numSamples; ++i)
                data[i] = clean (data[i]);
    }
}
}

TessaranAudioProcessor::TessaranAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "PARAMETERS", createParameterLayout())
{
    for (size_t k = 0; k < (size_t) numTargets; ++k)
    {
        targetParameters[k] = parameters.getParameter (targetIDs[k]);
        targetRawValues[k] = parameters.getRawParameterValue (targetIDs[k]);
        parameters.addParameterListener (targetIDs[k], &targetWatcher);
    }
    for (int i = 0; i < numLfos; ++i)
        for (int p = 0; p < 9; ++p)
        {
            lfoRaw[(size_t) i][(size_t) p] = parameters.getRawParameterValue (lfoID (i, lfoSuffixes[p]));
            parameters.addParameterListener (lfoID (i, lfoSuffixes[p]), &sourceWatcher);
        }
    for (int i = 0; i < numWanders; ++i)
        for (int p = 0; p < 9; ++p)
        {
            wanderRaw[(size_t) i][(size_t) p] = parameters.getRawParameterValue (wanderID (i, wanderSuffixes[p]));
            parameters.addParameterListener (wanderID (i, wanderSuffixes[p]), &sourceWatcher);
        }
    for (int i = 0; i < numMatrixSlots; ++i)
        for (int p = 0; p < 4; ++p)
        {
            matrixRaw[(size_t) i][(size_t) p] = parameters.getRawParameterValue (modID (i, matrixSuffixes[p]));
            parameters.addParameterListener (modID (i, matrixSuffixes[p]), &matrixWatcher);
        }
    for (size_t k = 0; k < (size_t) numTargets; ++k)
    {
        targetNormalised[k].parameter = dynamic_cast<juce::AudioParameterFloat*> (targetParameters[k]);
        targetNormalised[k].other = targetParameters[k];
    }

    targetRanges.build (targetParameters);

    for (const auto& id : midiLearnableParameterIDs())
        if (auto* param = parameters.getParameter (id))
            learnableParameters[(size_t) numLearnableParameters++] = param;
    for (auto& word : midiCcSlotWords)
        word.store (ZorvMidiCc::emptyWord);

    effectOrderRaw = parameters.getRawParameterValue ("effectOrder");
    ringWaveRaw = parameters.getRawParameterValue ("ringWave");
    amWaveRaw = parameters.getRawParameterValue ("amWave");
    limiterModeRaw = parameters.getRawParameterValue ("limiterMode");

    for (size_t k = 0; k < (size_t) numTargets; ++k)
        modulatedValues[k].store (targetParameters[k] != nullptr ? targetParameters[k]->getValue() : 0.0f);
    for (auto& v : sourceValues)
        v.store (0.0f);
    for (size_t k = 0; k < (size_t) scopeSize; ++k)
    {
        ringScope[k].store (0.0f);
        amScope[k].store (0.0f);
    }

    hostHeldValues = std::make_unique<tessaran::HostHeldValues> (*this);
    if (wrapperType == wrapperType_LV2)
        hostValueReport = std::make_unique<tessaran::HostValueReport> (*this, parameters.state);
    parameters.state.addListener (&qualityFollower);
}

TessaranAudioProcessor::~TessaranAudioProcessor()
{
    // The LV2 wrapper runs the framework's message thread inside the plug-in and the host destroys
    // the plug-in from a thread of its own: without the lock the parameter tree's 10 Hz flush can
    // be running on that message thread while the tree is destroyed here (seen as a hang in a
    // freed map). The lock parks the message thread between messages until the members are gone;
    // the tree's timer is stopped by then.
    if (wrapperType == wrapperType_LV2)
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
            teardownLock.emplace();

    parameters.state.removeListener (&qualityFollower);

    for (int i = 0; i < numMatrixSlots; ++i)
        for (const auto* suffix : matrixSuffixes)
            parameters.removeParameterListener (modID (i, suffix), &matrixWatcher);
    for (const auto* id : targetIDs)
        parameters.removeParameterListener (id, &targetWatcher);
    for (int i = 0; i < numLfos; ++i)
        for (const auto* suffix : lfoSuffixes)
            parameters.removeParameterListener (lfoID (i, suffix), &sourceWatcher);
    for (int i = 0; i < numWanders; ++i)
        for (const auto* suffix : wanderSuffixes)
            parameters.removeParameterListener (wanderID (i, suffix), &sourceWatcher);
}

//==============================================================================
const juce::String TessaranAudioProcessor::getName() const { return "Tessaran"; }
double TessaranAudioProcessor::getTailLengthSeconds() const { return 0.1; }
bool TessaranAudioProcessor::acceptsMidi() const { return true; }
bool TessaranAudioProcessor::producesMidi() const { return false; }
bool TessaranAudioProcessor::isMidiEffect() const { return false; }
bool TessaranAudioProcessor::hasEditor() const { return true; }
int TessaranAudioProcessor::getNumPrograms() { return 1; }
int TessaranAudioProcessor::getCurrentProgram() { return 0; }
void TessaranAudioProcessor::setCurrentProgram (int) {}
const juce::String TessaranAudioProcessor::getProgramName (int) { return {}; }
void TessaranAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* TessaranAudioProcessor::createEditor()
{
    return new TessaranAudioProcessorEditor (*this);
}

bool TessaranAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

//==============================================================================
void TessaranAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    ring.prepare (newSampleRate);
    am.prepare (newSampleRate);
    limiter.prepare (newSampleRate, getTotalNumOutputChannels());
    // Clean's filters and buffers are made whatever the quality, so switching never allocates.
    clean.prepare (newSampleRate, 2); // two whatever the layout: a host may send either
    cleanControls.clear();
    cleanClock = 0;
    bypassLine.setSize (2, clean.getLatency()); // the limiter's look-ahead delays the rest
    bypassLine.clear();
    bypassPos = 0;
    activeQuality = requestedQuality.load();
    qualityFade.prepare (newSampleRate);
    qualityFade.reset (activeQuality);
    audioRanSincePrepare = false;
    prepared = true;
    if (getLatencySamples() != reportedLatencyFor (activeQuality))
        setLatencySamples (reportedLatencyFor (activeQuality));

    dryBuffer.setSize (juce::jmax (1, getTotalNumInputChannels()), juce::jmax (1, samplesPerBlock));

    for (auto& l : lfos)
        l = LfoState {};
    for (auto& w : wanders)
        w = WanderState {};

    hostPlaying = hostWasPlaying = false;
    hostPpqValid = false;
    hostPpq = 0.0;
    expectedNextPpq = std::numeric_limits<double>::quiet_NaN();
    inputEnvelope = 0.0f;
    for (size_t k = 0; k < (size_t) scopeSize; ++k)
    {
        ringScope[k].store (0.0f);
        amScope[k].store (0.0f);
    }
    ringScopeWritePos.store (0);
    amScopeWritePos.store (0);

    // The LV2 wrapper prepares once, as it instantiates, with its listener in place.
    if (hostValueReport != nullptr)
        hostValueReport->announceAll();
}

void TessaranAudioProcessor::releaseResources()
{
    ring.clearState();
    am.clearState();
    limiter.reset();
    clean.reset();
    cleanControls.clear();
    cleanClock = 0;
    bypassLine.clear();
}

int TessaranAudioProcessor::reportedLatencyFor (int quality) const noexcept
{
    return limiter.getLookAhead() + (quality == 1 ? clean.getLatency() : 0);
}

void TessaranAudioProcessor::applyQuality (int q)
{
    requestedQuality.store (q);
    if (prepared && getLatencySamples() != reportedLatencyFor (q))
        setLatencySamples (reportedLatencyFor (q));
}

void TessaranAudioProcessor::followQuality() noexcept
{
    // The old path fades out, the new one starts from a clean slate and fades in once its filters
    // have filled (QualityFade.h). Before any audio has run there is nothing to fade.
    const int quality = requestedQuality.load (std::memory_order_relaxed);
    if (! qualityFade.beginBlock (quality, quality == 1 ? clean.getLatency() : 0, ! audioRanSincePrepare))
        return;
    activeQuality = qualityFade.active();
    // The limiter's gains belong to the path left (Clean's clipping modes limit transparently what
    // the other clipped): it starts them again, in the fade's silence.
    limiter.resetGain();
    // The path taken up glides on from where the other left its controls, not from its own last
    // values (or 440 Hz): its carriers start again, as after a reset.
    if (activeQuality == 1)
    {
        clean.reset();
    cleanControls.clear();
    cleanClock = 0;
        clean.ring().takeGlides (ring.getGlides());
        clean.amplitude().takeGlides (am.getGlides());
    }
    else
    {
        ring.takeGlides (clean.ring().getGlides());
        am.takeGlides (clean.amplitude().getGlides());
        ring.clearState();
        am.clearState();
    }
}

//==============================================================================
void TessaranAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const tessaran::HostValueReport::BlockScope reportedBlock (hostValueReport.get());

    const int n = buffer.getNumChannels();
    const int N = buffer.getNumSamples();
    const int c = juce::jmin (n, 2);

    if (dspResetPending.exchange (false))
    {
        ring.clearState();
        am.clearState();
        clean.clearStageState();
    }

    followQuality();
    audioRanSincePrepare = true;

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels() && ch < n; ++ch)
        buffer.clear (ch, 0, N);

    if (dryBuffer.getNumChannels() < c || dryBuffer.getNumSamples() < N)
        dryBuffer.setSize (juce::jmax (c, dryBuffer.getNumChannels()), juce::jmax (N, dryBuffer.getNumSamples()), false, false, true);
    replaceNonFinite (buffer, c, N, &dryBuffer);
    dryChannels = c;

    handleMidi (midi);
    // A block without samples (some hosts send them to pass on parameter changes) runs no control
    // block, so it leaves the transport for the next one: a start seen here would be lost.
    if (N > 0)
        readHostTransport (N);

    const int ringWave = (int) readRaw (ringWaveRaw);
    const int amWave = (int) readRaw (amWaveRaw);
    const int order = (int) readRaw (effectOrderRaw);

    if (activeQuality == 1 && clean.isPrepared())
    {
        processClean (buffer, c, N, ringWave, amWave, order);
        return;
    }

    // Sources and the matrix move once per control block; a run of blocks whose controls come out
    // bit for bit the same goes through the stages in one call (the stages' output does not depend
    // on where a run is cut, only on the controls of each sample).
    int runStart = 0, runLength = 0;
    constexpr int batchSamples = controlBatch * controlBlockSize;
    for (int batchStart = 0; batchStart < N; batchStart += batchSamples)
    {
        const int batchEnd = juce::jmin (N, batchStart + batchSamples);
        for (int s = batchStart, b = 0; s < batchEnd; s += controlBlockSize, ++b)
        {
            runControlBlock (s, juce::jmin (controlBlockSize, N - s));
            batchValues[(size_t) b] = controlValues;
        }
        for (int s = batchStart, b = 0; s < batchEnd; s += controlBlockSize, ++b)
        {
            const int m = juce::jmin (controlBlockSize, N - s);
            const auto& values = batchValues[(size_t) b];
            if (runLength > 0 && sameBits (values, runValues))
            {
                runLength += m;
                continue;
            }
            if (runLength > 0)
                runStages (buffer, runStart, runLength, ringWave, amWave, order);
            runStart = s;
            runLength = m;
            runValues = values;
        }
    }
    if (runLength > 0)
        runStages (buffer, runStart, runLength, ringWave, amWave, order);

    bypassLineFed = false; // Standard, not bypassed: Clean's bypass line waits
    qualityFade.apply (buffer, c, N);
    limiter.process (buffer, c, N, (int) readRaw (limiterModeRaw));
}

void TessaranAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The latency the host was told follows the quality, bypassed or not, through the same fade
    // as the processed sound: the path of this block is settled here (processBlock's own call
    // then finds nothing to do).
    followQuality();
    if (activeQuality == 1 && clean.isPrepared())
    {
        // Clean keeps running while bypassed (its filters and stages hold some 70 samples of the
        // past: left alone, they would play stale audio when the bypass ends), and the input,
        // which it always keeps delayed by its latency, is what comes out (processClean leaves it
        // in the dry copy).
        bypassing = true;
        processBlock (buffer, noMidi);
        bypassing = false;
        const int c = juce::jmin (buffer.getNumChannels(), 2, dryBuffer.getNumChannels());
        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (ch), dryBuffer.getReadPointer (ch), buffer.getNumSamples());
        return;
    }
    audioRanSincePrepare = true;
    const tessaran::HostValueReport::BlockScope reportedBlock (hostValueReport.get());
    const int c = juce::jmin (buffer.getNumChannels(), 2);
    replaceNonFinite (buffer, c, buffer.getNumSamples());
    // Bypassed, the input also goes through Clean's bypass line, so that a change to Clean while
    // bypassed plays the input from its first sample on, not what the line held before.
    delayForBypass (buffer, c, buffer.getNumSamples(), false);
    qualityFade.apply (buffer, c, buffer.getNumSamples());
    limiter.process (buffer, c, buffer.getNumSamples(), OutputLimiter::off);
}

void TessaranAudioProcessor::delayForBypass (juce::AudioBuffer<float>& buffer, int c, int N, bool output) noexcept
{
    // The buffer's samples go in, those of Clean's latency ago come out (into the buffer when
    // output). A line not fed in the last block holds the past: it starts again from silence.
    const int length = bypassLine.getNumSamples();
    if (length <= 0)
        return;
    if (! bypassLineFed)
    {
        bypassLine.clear();
        bypassPos = 0;
    }
    bypassLineFed = true;
    // A stretch at a time up to the line's end: the old samples out, the new ones in.
    for (int done = 0; done < N;)
    {
        const int n = juce::jmin (N - done, length - bypassPos);
        for (int ch = 0; ch < c; ++ch)
        {
            float* line = bypassLine.getWritePointer (ch) + bypassPos;
            float* samples = buffer.getWritePointer (ch) + done;
            if (output)
                for (int i = 0; i < n; ++i)
                    std::swap (line[i], samples[i]);
            else
                juce::FloatVectorOperations::copy (line, samples, n);
        }
        done += n;
        bypassPos = bypassPos + n == length ? 0 : bypassPos + n;
    }
}

void TessaranAudioProcessor::processClean (juce::AudioBuffer<float>& buffer, int c, int N, int ringWave, int amWave, int order)
{
    // The same controls, per control block, as the standard path; the stages, the master section
    // and the clipping curves at four times the rate, a pass of at most one control batch at a time.
    static_assert (controlBatch * controlBlockSize == tessaran::CleanChain::maxChunk);
    const int mode = (int) readRaw (limiterModeRaw);
    constexpr int factor = tessaran::cleanFactor;
    clean.setOrder (order);
    for (int batchStart = 0; batchStart < N; batchStart += tessaran::CleanChain::maxChunk)
    {
        const int batchEnd = juce::jmin (N, batchStart + tessaran::CleanChain::maxChunk);
        for (int s = batchStart, b = 0; s < batchEnd; s += controlBlockSize, ++b)
        {
            runControlBlock (s, juce::jmin (controlBlockSize, batchEnd - s));
            batchValues[(size_t) b] = controlValues;
        }
        if (c == 0) // no channels: the sources still move
        {
            for (int s = batchStart, b = 0; s < batchEnd; s += controlBlockSize, ++b)
                cleanControls.push (cleanClock + s, batchValues[(size_t) b]);
            continue;
        }
        clean.up (buffer, c, batchStart, batchEnd - batchStart);
        float* const* os = clean.oversampled();
        for (int s = batchStart, b = 0; s < batchEnd; s += controlBlockSize, ++b)
        {
            const int m = juce::jmin (controlBlockSize, N - s);
            const int offset = s - batchStart;
            const auto& v = batchValues[(size_t) b];
            cleanControls.push (cleanClock + s, v); // here, so that the blocks heard are the newest few
            float* data[2] = { os[0] + offset * factor, c > 1 ? os[1] + offset * factor : nullptr };
            // The carriers' controls now (their queues delay them), the others as late as the
            // input of this block's samples reaches each place: a stage's call is cut where a
            // second change would come within it (after a control block shorter than this one).
            const int64_t now = cleanClock + s;
            auto inParts = [&] (int place, auto make, auto run)
            {
                for (int done = 0; done < m;)
                {
                    const auto heard = tessaran::heardOver (cleanControls, now + done - clean.controlDelay (place), m - done, make);
                    run (done, heard.span, heard);
                    done += heard.span;
                }
            };
            auto ringLate = [] (const auto& u) { return tessaran::CleanLateValues { u[4] / 100.0f, u[6], u[8] / 100.0f, u[9] / 100.0f }; };
            auto amLate = [] (const auto& u) { return tessaran::CleanLateValues { u[11] / 100.0f, u[16], u[18] / 100.0f, u[19] / 100.0f }; };
            auto runRing = [&]
            {
                const int place = order == 1 ? 1 : 0;
                inParts (place, ringLate, [&] (int from, int count, const auto& heard)
                {
                    float* part[2] = { data[0] + from * factor, c > 1 ? data[1] + from * factor : nullptr };
                    clean.ring().process (part, c, count, v[0], v[1], ringWave, v[2], v[3], v[5] / 100.0f, v[7],
                                          tessaran::CleanLateControls::from (heard, clean.controlShift (place), count));
                });
                writeSnapshot (ringScope, ringScopeWritePos, data[0], data[1], 0, m, factor);
            };
            auto runAm = [&]
            {
                const int place = order == 1 ? 0 : 1;
                inParts (place, amLate, [&] (int from, int count, const auto& heard)
                {
                    float* part[2] = { data[0] + from * factor, c > 1 ? data[1] + from * factor : nullptr };
                    clean.amplitude().process (part, c, count, v[10], amWave, v[12], v[13], v[14] / 100.0f, v[15] / 100.0f,
                                               v[17], tessaran::CleanLateControls::from (heard, clean.controlShift (place), count));
                });
                writeSnapshot (amScope, amScopeWritePos, data[0], data[1], 0, m, factor);
            };
            inStageOrder (order, runRing, runAm);
            // The master section's mix and gain, which may change within the block too.
            struct Master { float mix = 1.0f, db = 0.0f; };
            auto gainOf = [] (float db) { return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f); };
            inParts (2, [] (const auto& u) { return Master { u[20] / 100.0f, u[21] }; },
                     [&] (int from, int count, const auto& master)
                     {
                         const int span = count * factor;
                         const bool same = master.before.mix == master.after.mix && master.before.db == master.after.db;
                         const int split = same ? span : juce::jlimit (0, span, master.at * factor + clean.controlShift (2));
                         const float gainBefore = cleanMasterGain.get (master.before.db, gainOf);
                         const float gainAfter = cleanMasterGain.get (master.after.db, gainOf);
                         clean.master ((offset + from) * factor, split, master.before.mix, gainBefore);
                         clean.master ((offset + from) * factor + split, span - split, master.after.mix, gainAfter);
                     });
        }
        clean.down (buffer, batchStart, batchEnd - batchStart, mode);
    }
    cleanClock += N;
    const int dryC = juce::jmin (c, dryBuffer.getNumChannels());
    if (bypassing)
    {
        // Bypassed, the input Clean's latency ago takes the processed sound's place, in the dry
        // copy: through the fade and the limiter's look-ahead, as a bypassed Standard goes.
        delayForBypass (dryBuffer, dryC, N, true);
        qualityFade.apply (dryBuffer, dryC, N);
        limiter.process (dryBuffer, dryC, N, OutputLimiter::off);
        return;
    }
    qualityFade.apply (buffer, c, N);
    delayForBypass (dryBuffer, dryC, N, false);
    // Clipped at four times the rate, the curves' corners come back band-limited and ring a little
    // past the ceiling (up to some 1.5 dB on a hot treble); the look-ahead limiter catches that
    // smoothly, so the ceiling holds without clipping anew.
    limiter.process (buffer, c, N, tessaran::CleanChain::shapesMode (mode) ? OutputLimiter::transparent : mode);
}

void TessaranAudioProcessor::runControlBlock (int s, int m)
{
    // Input envelope: fast rise, slow fall, per control block. The dry copy is finite (non-finite
    // input was replaced before it was taken), so the peak is a plain maximum of magnitudes, four
    // at a time.
    float peak = 0.0f;
#if defined(__SSE2__) || defined(_M_X64)
    if (m == controlBlockSize)
    {
        __m128 peaks = _mm_setzero_ps();
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        for (int ch = 0; ch < juce::jmin (2, dryChannels); ++ch)
        {
            const float* x = dryBuffer.getReadPointer (ch) + s;
            for (int i = 0; i < controlBlockSize; i += 4)
                peaks = _mm_max_ps (peaks, _mm_and_ps (_mm_loadu_ps (x + i), magnitude));
        }
        peaks = _mm_max_ps (peaks, _mm_movehl_ps (peaks, peaks));
        peak = _mm_cvtss_f32 (_mm_max_ss (peaks, _mm_shuffle_ps (peaks, peaks, 1)));
    }
    else
#endif
    {
        for (int ch = 0; ch < juce::jmin (2, dryChannels); ++ch)
        {
            const float* x = dryBuffer.getReadPointer (ch) + s;
            for (int i = 0; i < m; ++i)
                peak = std::max (peak, std::abs (x[i]));
        }
    }
    const float k = peak > inputEnvelope ? 0.45f : 0.08f;
    inputEnvelope += (juce::jmin (1.0f, peak) - inputEnvelope) * k;

    if (sourceWatcher.takeChange())
        refreshSourceSettings();
    renderSources (hostPpq + (hostBpm / 60.0) * s / sampleRate, m);

    emitSource (8, modWheelValue);
    emitSource (9, velocityValue);
    emitSource (10, aftertouchValue);
    emitSource (11, inputEnvelope);

    applyMatrix (controlValues);
    transportRestarted = false;
}

namespace
{
// The master section's linear wet/dry mix and output gain, sample by sample. Inputs near the float
// limit can overflow inside the stages (a stereo sum, a difference with the dry signal); what
// would leave as an infinity or a NaN leaves as silence (an integer mask on the bits, so the loop
// stays vectorised).
inline float mixedAndGained (float out, float dry, float mix, float gain) noexcept
{
    const float y = ((out - dry) * mix + dry) * gain;
    int32_t bits;
    std::memcpy (&bits, &y, sizeof bits);
    bits &= (bits & 0x7fffffff) < 0x7f800000 ? -1 : 0; // an infinity or a NaN becomes +0
    float result;
    std::memcpy (&result, &bits, sizeof bits);
    return result;
}

inline void mixAndGain (float* __restrict out, const float* __restrict dry, int count, float mix, float gain) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = mixedAndGained (out[i], dry[i], mix, gain);
}

// Both channels of a stereo pair in one loop (one loop's setup instead of two).
inline void mixAndGain (float* __restrict out0, float* __restrict out1, const float* __restrict dry0,
                        const float* __restrict dry1, int count, float mix, float gain) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        out0[i] = mixedAndGained (out0[i], dry0[i], mix, gain);
        out1[i] = mixedAndGained (out1[i], dry1[i], mix, gain);
    }
}
}

void TessaranAudioProcessor::runStages (juce::AudioBuffer<float>& buffer, int s, int m, int ringWave, int amWave, int order)
{
    tessaran::inVectorCopy ([&]
    {
        const int n = buffer.getNumChannels();
        const auto& v = runValues;

        // The scopes still take their points per control block.
        auto snapshots = [&] (std::array<std::atomic<float>, scopeSize>& scope, std::atomic<int>& writePos)
        {
            writeSnapshot (scope, writePos, buffer, s, m);
        };
        auto runRing = [&]
        {
            ring.process (buffer, s, m, v[0], v[1], ringWave, v[2], v[3], v[4] / 100.0f, v[5] / 100.0f, v[6],
                          v[7], v[8] / 100.0f, v[9] / 100.0f);
            snapshots (ringScope, ringScopeWritePos);
        };
        auto runAm = [&]
        {
            am.process (buffer, s, m, v[10], v[11] / 100.0f, amWave, v[12], v[13], v[14] / 100.0f, v[15] / 100.0f,
                        v[16], v[17], v[18] / 100.0f, v[19] / 100.0f);
            snapshots (amScope, amScopeWritePos);
        };

        inStageOrder (order, runRing, runAm);

        // Master section: linear wet/dry mix and output gain, stepped per control block.
        const float mix = v[20] / 100.0f;
        const float gain = masterGainFor (v[21]);
        if (n >= 2)
            mixAndGain (buffer.getWritePointer (0) + s, buffer.getWritePointer (1) + s, dryBuffer.getReadPointer (0) + s,
                        dryBuffer.getReadPointer (1) + s, m, mix, gain);
        else if (n == 1)
            mixAndGain (buffer.getWritePointer (0) + s, dryBuffer.getReadPointer (0) + s, m, mix, gain);
    });
}

void TessaranAudioProcessor::writeSnapshot (std::array<std::atomic<float>, scopeSize>& scope, std::atomic<int>& writePos,
                                            const juce::AudioBuffer<float>& buffer, int s, int m)
{
    const int n = buffer.getNumChannels();
    if (n == 0)
        return;
    // Four points of each control block (every sample of a block shorter than four), the channels' mean.
    const float* left = buffer.getReadPointer (0);
    const float* right = n >= 2 ? buffer.getReadPointer (1) : nullptr;
    int pos = writePos.load (std::memory_order_relaxed);
    auto point = [&] (int j)
    {
        const float value = right != nullptr ? (left[j] + right[j]) * 0.5f : left[j];
        scope[(size_t) pos].store (juce::jlimit (-1.5f, 1.5f, value), std::memory_order_relaxed);
        pos = (pos + 1) & (scopeSize - 1);
    };
    for (int b = s; b < s + m; b += controlBlockSize)
    {
        const int length = juce::jmin (controlBlockSize, s + m - b);
        if (length == controlBlockSize) // the usual case, with a fixed count the loop unrolls
        {
            for (int k = 0; k < 4; ++k)
                point (b + k * (controlBlockSize / 4));
            continue;
        }
        const int stride = juce::jmax (1, length / 4);
        for (int j = b; j < b + length; j += stride)
            point (j);
    }
    writePos.store (pos, std::memory_order_release);
}

// The Clean quality's scopes: the same points, read from the oversampled signal (one host sample
// every `stride` samples).
void TessaranAudioProcessor::writeSnapshot (std::array<std::atomic<float>, scopeSize>& scope, std::atomic<int>& writePos,
                                            const float* left, const float* right, int s, int m, int stride)
{
    int pos = writePos.load (std::memory_order_relaxed);
    auto point = [&] (int host)
    {
        const int j = host * stride;
        const float value = right != nullptr ? (left[j] + right[j]) * 0.5f : left[j];
        scope[(size_t) pos].store (juce::jlimit (-1.5f, 1.5f, value), std::memory_order_relaxed);
        pos = (pos + 1) & (scopeSize - 1);
    };
    const int stepEvery = juce::jmax (1, m >= controlBlockSize ? controlBlockSize / 4 : m / 4);
    for (int j = s; j < s + m; j += stepEvery)
        point (j);
    writePos.store (pos, std::memory_order_release);
}

//==============================================================================
void TessaranAudioProcessor::handleMidi (const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        if (metadata.numBytes < 1)
            continue;
        const int status = data[0] & 0xF0;
        const int byte1 = metadata.numBytes > 1 ? data[1] : 0;
        const int byte2 = metadata.numBytes > 2 ? data[2] : 0;

        if (status == 0xB0 || status == 0xE0)
        {
            const int channel = (data[0] & 0x0F) + 1;
            const int number = status == 0xB0 ? byte1 : ZorvMidiCc::pitchWheel;
            const int learning = midiLearnSlot.exchange (-1);
            if (learning >= 0)
                midiLearnResult.store (learning * 8192 + channel * 256 + number + 1);
            else if (status == 0xB0)
                applyMidiMapping (number, byte2, 127, channel);
            else
                applyMidiMapping (number, byte2 * 128 + byte1, 16383, channel);
        }

        if (status == 0xB0 && byte1 == 1)
            modWheelValue = (float) byte2 / 127.0f;
        else if (status == 0x90 && byte2 > 0)
            velocityValue = (float) byte2 / 127.0f;
        else if (status == 0xA0)
            aftertouchValue = (float) byte2 / 127.0f;
        else if (status == 0xD0)
            aftertouchValue = (float) byte1 / 127.0f;
    }
}

void TessaranAudioProcessor::readHostTransport (int numSamples)
{
    transportRestarted = false;
    hostPpqValid = false;
    hostWasPlaying = hostPlaying;

    auto* head = getPlayHead();
    const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (! position.hasValue())
    {
        expectedNextPpq = std::numeric_limits<double>::quiet_NaN();
        return;
    }

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm))
        hostBpm = juce::jlimit (20.0, 400.0, *bpm);

    hostPlaying = position->getIsPlaying();
    if (hostPlaying && ! hostWasPlaying)
        transportRestarted = true;

    // A position a host cannot mean (not finite, or beyond any song) counts as no position.
    const auto ppq = position->getPpqPosition();
    if (ppq.hasValue() && std::isfinite (*ppq) && std::abs (*ppq) < 1.0e12)
    {
        hostPpq = *ppq;
        hostPpqValid = true;
        if (hostPlaying)
        {
            if (std::isfinite (expectedNextPpq) && std::abs (*ppq - expectedNextPpq) > 0.125)
                transportRestarted = true;
            expectedNextPpq = *ppq + (hostBpm / 60.0) * numSamples / sampleRate;
        }
        else
        {
            expectedNextPpq = std::numeric_limits<double>::quiet_NaN();
        }
    }
    else
    {
        expectedNextPpq = std::numeric_limits<double>::quiet_NaN();
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessaranAudioProcessor();
}
