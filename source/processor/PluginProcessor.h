#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

#include "AmplitudeDSP.h"
#include "CleanChain.h"
#include "CleanControlDelay.h"
#include "HostHeldValues.h"
#include "HostValueReport.h"
#include "Modulation.h"
#include "OutputLimiter.h"
#include "QualityFade.h"
#include "TargetRanges.h"
#include "RingDSP.h"
#include "ZorvMidiCc.h"

class TessaranAudioProcessor : public juce::AudioProcessor
{
public:
    using RingDSP = tessaran::RingDSP;
    using AmplitudeDSP = tessaran::AmplitudeDSP;
    using OutputLimiter = tessaran::OutputLimiter;
    using LfoState = tessaran::LfoState;
    using WanderState = tessaran::WanderState;

    static constexpr int numParameters = 195;
    static constexpr int numTargets = 22;
    static constexpr int numSources = 12;
    static constexpr int numLfos = 4;
    static constexpr int numWanders = 4;
    static constexpr int numMatrixSlots = 24;
    static constexpr int scopeSize = 128;
    static constexpr int controlBlockSize = 16;

    TessaranAudioProcessor();
    ~TessaranAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The state load itself: false, with nothing changed, for a block it cannot use.
    bool loadStateBlock (const void* data, int sizeInBytes);
    // After a load or an undo step: every on/off, choice and stepped parameter takes its step's own
    // value and the host is told it, moved or not, so that what the host reads is what was loaded
    // (an unchanged step is not set again by the parameter tree, whatever fraction the host holds).
    void settleDiscreteParameters();
    // Reads the framing strictly; nullptr for anything damaged.
    static std::unique_ptr<juce::XmlElement> decodeStateBlock (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Parameter set
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::String lfoID (int index, const juce::String& suffix);
    static juce::String wanderID (int index, const juce::String& suffix);
    static juce::String modID (int index, const juce::String& suffix);
    static const std::array<const char*, numTargets> targetIDs;
    static juce::StringArray midiLearnableParameterIDs();

    static const juce::StringArray& carrierWaveNames();
    static const juce::StringArray& lfoWaveNames();
    static const juce::StringArray& lfoDivisionNames();
    static const juce::StringArray& wanderPeriodNames();
    static const juce::StringArray& matrixSourceNames();
    static const juce::StringArray& matrixDestinationNames();
    static const juce::StringArray& limiterModeNames();

    static juce::File getUserPresetFolder();

    //==============================================================================
    // Dice (message thread; all draws from editRandom)
    void randomiseEffectParameters();
    void randomiseLfoTiming (bool includeSyncMode);
    void randomiseWanderTiming (bool includeSyncMode);
    void randomiseMatrixAssignments();
    void randomiseLfoShapeAndTiming (int lfoIndex);
    void randomiseWanderTimingFor (int wanderIndex);
    void randomiseMatrixContiguous();
    // The MAIN page's alternate dice: effects, order, LFOs and matrix as one undo step.
    void randomiseEffectsOrderLfosAndMatrix();
    // The MATRIX sub-page's alternate dice: permute the active routes' sources, destinations and depths.
    void scrambleMatrixRoutes();
    void setParameterNormalised (const juce::String& parameterID, float normalised);

    //==============================================================================
    // Edit operations (message thread)
    void requestOrderSwap();
    void setParameterPlain (const juce::String& parameterID, float plainValue);
    void resetToInit();
    void initRingStage();
    void initAmplitudeStage();
    void enableMatrixRow (int row);
    bool performUndo();
    bool performRedo();
    void beginNamedTransaction (const juce::String& name);
    static float stableNormalised (const juce::RangedAudioParameter& p, float normalised);
    void flushParameterTree();

    //==============================================================================
    // Rendering quality. Standard is the effect as described; Clean runs the stages, the master
    // section and the clippers four times oversampled with band-limited carriers, so nothing
    // folds back below Nyquist, at some extra latency and CPU. Set on the message thread (it
    // writes the state tree); the reported latency changes at once, and the audio thread fades
    // over to the new path from its next block (QualityFade.h).
    enum class Quality { standard = 0, clean = 1 };
    // Sets the quality and the state's `quality` key to match, recording no undo step (the
    // renderer's --quality, tests). The key is how the quality is saved: "clean", or absent for
    // Standard; any other text reads as Standard.
    void setQuality (Quality newQuality);
    // The editor's switch: one undo step named "Quality"; nothing when it is already so.
    void switchQuality (Quality newQuality);
    static Quality qualityInState (const juce::ValueTree& state);
    static const juce::Identifier qualityKey;
    Quality getQuality() const noexcept { return requestedQuality.load() == 1 ? Quality::clean : Quality::standard; }
    // The latency Clean adds to the limiter's look-ahead, in samples at the prepared rate.
    int getCleanExtraLatency() const noexcept { return clean.getLatency(); }

    //==============================================================================
    // MIDI controller mapping (message thread, apart from the atomics)
    void setMidiCcSlot (int slotIndex, ZorvMidiCc::Slot slot);
    void syncMidiCcMappingsFromState();
    int getMidiCcForParameter (const juce::String& parameterID) const;
    ZorvMidiCc::Slot getMidiCcSlot (int slotIndex) const;
    int learnableIndexOf (const juce::String& parameterID) const;
    // The state's mappings child and a slot's child in it ({} when absent), found the one way every
    // reader and writer of them finds them.
    static juce::ValueTree midiCcMappingsIn (const juce::ValueTree& state);
    static juce::ValueTree midiCcSlotIn (const juce::ValueTree& mappings, int slotIndex);
    // The keys a slot's child holds.
    static const std::array<juce::Identifier, 6>& midiCcSlotKeys();

    enum class LearnRequest { armed, cancelled, unlearned, noFreeSlot, notLearnable };
    // A right-click on a learnable control: learn, cancel the armed learn, or unlearn.
    LearnRequest requestMidiLearn (const juce::String& parameterID);
    void cancelMidiLearn();
    struct LearnCompletion { bool completed = false; int slot = -1, cc = -1, channel = 0; juce::String parameterID; };
    // Picks up what the audio thread captured and writes the mapping as one undo step.
    LearnCompletion completeMidiLearn();

    std::array<juce::RangedAudioParameter*, ZorvMidiCc::numSlots> learnableParameters {};
    int numLearnableParameters = 0;
    std::array<std::atomic<uint64_t>, ZorvMidiCc::numSlots> midiCcSlotWords;
    std::atomic<int> midiMappingGeneration { 0 };
    std::atomic<int> midiLearnSlot { -1 };
    int midiLearnTarget = -1;
    std::atomic<int> midiLearnResult { -1 };

    //==============================================================================
    // Held while the members below are destroyed, where that happens off the message thread.
    std::optional<juce::MessageManagerLock> teardownLock;
    juce::UndoManager undoManager { 50000, 64 };
    // Counts the steps the program has opened with a name of its own (beginNamedTransaction), so
    // the editor can tell them from the unnamed ones its controls open.
    std::atomic<juce::uint32> namedTransactionCount { 0 };
    juce::AudioProcessorValueTreeState parameters;

    std::atomic<bool> dspResetPending { false };
    bool batchEditActive = false;

    // Published for the editor: written by the audio thread only. The matrix skips storing
    // modulatedValues again while its values repeat, so anything else that writes them must also
    // make the matrix's next block convert and store anew (as rebuilding the routes does).
    std::array<std::atomic<float>, numTargets> modulatedValues;
    std::array<std::atomic<float>, numSources> sourceValues;
    std::array<std::atomic<float>, scopeSize> ringScope, amScope;
    std::atomic<int> ringScopeWritePos { 0 }, amScopeWritePos { 0 };

    // Host transport as seen by the audio thread at the start of the current block.
    double getHostBpm() const noexcept { return hostBpm; }
    bool isHostPlaying() const noexcept { return hostPlaying; }
    double getHostPpq() const noexcept { return hostPpq; }
    bool isHostPpqValid() const noexcept { return hostPpqValid; }
    bool wasTransportRestarted() const noexcept { return transportRestarted; }
    double getCurrentSampleRate() const noexcept { return sampleRate; }
    float getInputEnvelope() const noexcept { return inputEnvelope; }
    const RingDSP& getRing() const noexcept { return ring; }
    const AmplitudeDSP& getAmplitude() const noexcept { return am; }
    const OutputLimiter& getLimiter() const noexcept { return limiter; }
    const LfoState& getLfoState (int i) const noexcept { return lfos[(size_t) i]; }
    const std::atomic<float>* matrixEnabledRaw (int row) const noexcept { return matrixRaw[(size_t) row][0]; }
    const std::atomic<float>* matrixDestinationRaw (int row) const noexcept { return matrixRaw[(size_t) row][2]; }
    const WanderState& getWanderState (int i) const noexcept { return wanders[(size_t) i]; }
    const tessaran::TargetRanges<numTargets>& getTargetRanges() const noexcept { return targetRanges; }

    // Modulation sources, one control block at a time (audio thread).
    float renderWander (int index, float rateHz, float feel, float smooth, float range,
                        bool unipolar, bool retrigger, float offset, int numSamples);
    void applyMatrix (std::array<float, numTargets>& plainValues);

private:
    void readHostTransport (int numSamples);
    void handleMidi (const juce::MidiBuffer& midi);
    void applyMidiMapping (int number, int value, int maximum, int channel) noexcept;
    void randomiseTiming (bool lfo, bool includeSyncMode);
    bool isUsableState (const juce::XmlElement& xml) const;
    int carriedNames (const juce::ValueTree& state) const;

    void runControlBlock (int start, int length); // sources and matrix -> controlValues
    void runStages (juce::AudioBuffer<float>& buffer, int start, int length, int ringWave, int amWave, int order);
    void writeSnapshot (std::array<std::atomic<float>, scopeSize>& scope, std::atomic<int>& writePos,
                        const juce::AudioBuffer<float>& buffer, int start, int length);
    void writeSnapshot (std::array<std::atomic<float>, scopeSize>& scope, std::atomic<int>& writePos,
                        const float* left, const float* right, int start, int length, int stride);
    void lfoReset (LfoState& state, float fadeSeconds);
    // The LFOs and Wanders of one control block, published; songPosition: in beats, at the block's start.
    void renderSources (double songPosition, int length);
    float renderLfo (size_t index, double songPosition, int length, bool transportLocked);
    struct LfoPoint
    {
        float value; // the shape's value, or for a Sine the position in the cycle
        double gain; // of the fade-in
        bool sine;
    };
    LfoPoint advanceLfo (size_t index, double songPosition, int length, bool transportLocked);
    float lfoOutput (size_t index, float shapeValue, double gain) const noexcept;
    struct WanderSettings;
    // One Wander step; with sync the rate (at bpm) is worked out only when a step is due.
    float advanceWander (size_t index, const WanderSettings& settings, double bpm, int numSamples);
    void emitSource (size_t index, float value) noexcept
    {
        sourceNow[index] = value; // the matrix reads this copy, the editor the published one
        publish (sourceValues[index], value);
    }
    float nextRandomBipolar() noexcept;
    // Display data has one writer (the audio thread); a release store is all a reader needs.
    static void publish (std::atomic<float>& target, float value) noexcept { target.store (value, std::memory_order_release); }
    // A host may send a value that is not a number; it must not reach the sound.
    static float readRaw (const std::atomic<float>* p) noexcept
    {
        const float v = p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
        return v == v ? v : 0.0f;
    }

    RingDSP ring;
    AmplitudeDSP am;
    OutputLimiter limiter;
    tessaran::CleanChain clean;
    // Clean's control blocks by host time, for the controls heard as late as their input.
    tessaran::CleanControlDelay<numTargets> cleanControls;
    int64_t cleanClock = 0;
    tessaran::TwoMemos<float> cleanMasterGain; // the master gain Clean hears before and after a change
    std::atomic<int> requestedQuality { 0 };
    int activeQuality = 0; // audio thread
    std::atomic<bool> prepared { false }; // read by setQuality on the message thread
    juce::AudioBuffer<float> bypassLine; // Clean bypassed: the input, delayed by the whole latency
    int bypassPos = 0;
    bool bypassing = false;
    bool bypassLineFed = false; // the bypass line took the last block's input
    juce::MidiBuffer noMidi;
    // The stages in the block's order: 0 ring first, 1 amplitude first.
    template <typename Ring, typename Am>
    static void inStageOrder (int order, Ring&& runRing, Am&& runAm)
    {
        if (order == 1)
        {
            runAm();
            runRing();
        }
        else
        {
            runRing();
            runAm();
        }
    }
    // The master output gain, worked out again only when its control moves.
    float masterGainFor (float db) noexcept
    {
        if (db != lastMasterOutputDb)
        {
            lastMasterOutputDb = db;
            masterGain = db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
        }
        return masterGain;
    }
    void delayForBypass (juce::AudioBuffer<float>& buffer, int channels, int numSamples, bool output) noexcept;
    tessaran::QualityFade qualityFade; // audio thread
    bool audioRanSincePrepare = false;  // audio thread
    // At the start of a block: moves to the quality asked for, through the fade.
    void followQuality() noexcept;
    int reportedLatencyFor (int quality) const noexcept;
    void applyQuality (int quality);
    // The processor follows the state's quality key, whoever changes it (a load, undo, redo).
    struct QualityFollower : juce::ValueTree::Listener
    {
        explicit QualityFollower (TessaranAudioProcessor& p) : processor (p) {}
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key) override
        {
            if (key == qualityKey && ! tree.getParent().isValid())
            {
                processor.applyQuality (qualityInState (tree) == Quality::clean ? 1 : 0);
                // The host's project now differs from what it saved.
                processor.updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
            }
        }
        void valueTreeRedirected (juce::ValueTree& tree) override
        {
            processor.applyQuality (qualityInState (tree) == Quality::clean ? 1 : 0);
        }
        TessaranAudioProcessor& processor;
    };
    QualityFollower qualityFollower { *this };
    void processClean (juce::AudioBuffer<float>& buffer, int c, int N, int ringWave, int amWave, int order);

    std::atomic<float>* limiterModeRaw = nullptr;
    juce::AudioBuffer<float> dryBuffer;

    std::array<juce::RangedAudioParameter*, numTargets> targetParameters {};
    std::array<std::atomic<float>*, numTargets> targetRawValues {};
    std::array<std::array<std::atomic<float>*, 9>, numLfos> lfoRaw {};
    std::array<std::array<std::atomic<float>*, 9>, numWanders> wanderRaw {};
    std::array<std::array<std::atomic<float>*, 4>, numMatrixSlots> matrixRaw {};

    // The matrix rows that can act, in row order, rebuilt on the audio thread after any matrix
    // parameter changed (the listener only raises a flag).
    struct MatrixRoute
    {
        int source = 0;
        size_t destination = 0;
        float depth = 0.0f;
    };
    struct ChangeWatcher : juce::AudioProcessorValueTreeState::Listener
    {
        std::atomic<bool> changed { true };
        void parameterChanged (const juce::String&, float) override { changed.store (true); }
        // True once after any change. A plain load first: the exchange is a locked instruction,
        // and the flag is nearly always clear.
        bool takeChange() noexcept { return changed.load (std::memory_order_relaxed) && changed.exchange (false); }
    };
    ChangeWatcher matrixWatcher, sourceWatcher, targetWatcher;
    std::array<MatrixRoute, numMatrixSlots> matrixRoutes {};
    int numMatrixRoutes = 0;
    std::array<bool, numTargets> routeTouches {}; // some route of matrixRoutes leads there
    size_t numTouched = 0;
    void rebuildMatrixRoutes() noexcept;
    using PaddedTargets = tessaran::TargetRanges<numTargets>::Padded;
    // All bits set in the lanes routes lead to, for whole-vector selects.
    alignas (16) std::array<uint32_t, tessaran::TargetRanges<numTargets>::padded> touchedLanes {};
    // The last block's normalised values and their conversion: the same values, bit for bit, are
    // not converted again. Invalid after the routes change (the lanes converted change with them).
    alignas (16) PaddedTargets lastWorking {}, lastConverted {};
    bool lastConversionValid = false;
    void blendTouched (const PaddedTargets& touchedValues, const PaddedTargets& others, PaddedTargets& out) const noexcept;
    // The sources' values of the current control block, as published.
    std::array<float, numSources> sourceNow {};

    // A target's normalised value, recomputed only when its plain value moves.
    struct NormalisedMemo
    {
        juce::AudioParameterFloat* parameter = nullptr;
        juce::RangedAudioParameter* other = nullptr; // a target of another kind, asked every time
        tessaran::Memo<float> memo;
        float get() noexcept
        {
            if (parameter == nullptr)
                return other != nullptr ? other->getValue() : 0.0f;
            return memo.get (parameter->get(), [this] (float plain) { return parameter->convertTo0to1 (plain); });
        }
    };
    std::array<NormalisedMemo, numTargets> targetNormalised {};
    // The targets' set values, plain and normalised, read again only after one of them changed.
    alignas (16) PaddedTargets basePlain {}, baseNormalised {}; // the padding stays 0
    void refreshTargetBases() noexcept;
    tessaran::TargetRanges<numTargets> targetRanges;
    std::atomic<float>* effectOrderRaw = nullptr;
    std::atomic<float>* ringWaveRaw = nullptr;
    std::atomic<float>* amWaveRaw = nullptr;

    // The LFO and Wander parameters as the sources use them, worked out again only after one of
    // them changed (sourceWatcher); every value comes from the same expression as before.
    struct LfoSettings
    {
        int wave = 0;
        bool sync = false, unipolar = false, retrigger = false;
        double beats = 1.0, phaseOffset = 0.0, rate = 0.0;
        float fadeSeconds = 0.0f, offset = 0.0f;
        float lowest = -1.0f; // of the output: 0 when unipolar
        bool isSine() const noexcept { return wave <= 0; } // the shape bank takes indices below 0 as 0
    };
    struct WanderSettings
    {
        bool sync = false, unipolar = false, retrigger = false;
        double periodBeats = 1.0;
        float rate = 0.0f, feel = 0.0f, smooth = 0.0f, range = 0.0f, offset = 0.0f;
        float rateHz (double bpm) const noexcept { return sync ? (float) ((bpm / 60.0) / periodBeats) : rate; }
        // Feel, Smooth and Range clamped to [0, 1] and the output's lower end, worked out once
        // when the settings change.
        float feelClamped = 0.0f, rangeClamped = 0.0f, lowest = -1.0f;
        double smoothClamped = 0.0;
        void clampRanges() noexcept
        {
            feelClamped = juce::jlimit (0.0f, 1.0f, feel);
            smoothClamped = (double) juce::jlimit (0.0f, 1.0f, smooth);
            rangeClamped = juce::jlimit (0.0f, 1.0f, range);
            lowest = unipolar ? 0.0f : -1.0f;
        }
    };
    std::array<LfoSettings, numLfos> lfoSettings {};
    std::array<WanderSettings, numWanders> wanderSettings {};
    void refreshSourceSettings() noexcept;

    std::array<LfoState, numLfos> lfos;
    std::array<WanderState, numWanders> wanders;
    struct WanderGlide
    {
        double smooth = -1.0, samples = -1.0, rate = 0.0, oneMinusK = 0.0;
    };
    std::array<WanderGlide, numWanders> wanderGlides {};
    // A free LFO's phase step per control block, kept while rate, length and sample rate stay.
    struct LfoStep
    {
        double rate = -1.0;
        int length = 0;
        double sampleRate = 0.0, cycles = 0.0;
    };
    std::array<LfoStep, numLfos> lfoSteps {};

    juce::Random audioRandom { 0x5453494E };
    juce::Random editRandom { 0x54534E47 };

    double sampleRate = 44100.0;
    double hostBpm = 120.0;
    bool hostPlaying = false, hostWasPlaying = false;
    double hostPpq = 0.0;
    bool hostPpqValid = false;
    double expectedNextPpq = std::numeric_limits<double>::quiet_NaN();
    bool transportRestarted = false;

    float modWheelValue = 0.0f, velocityValue = 0.0f, aftertouchValue = 0.0f, inputEnvelope = 0.0f;

    std::array<float, numTargets> controlValues {}, runValues {};
    // The controls of up to this many control blocks are worked out before the stages run over
    // them: the sources and the matrix never read the stages' output, and run back to back their
    // code and branch history stay warm.
    static constexpr int controlBatch = 32;
    std::array<std::array<float, numTargets>, controlBatch> batchValues {};
    int dryChannels = 0;
    std::array<ZorvMidiCc::Runtime, ZorvMidiCc::numSlots> midiCcRuntime {};
    int seenMappingGeneration = 0;
    // LV2 only: the wrapper tells its host nothing it was not told of (see HostValueReport.h).
    std::unique_ptr<tessaran::HostValueReport> hostValueReport;
    std::unique_ptr<tessaran::HostHeldValues> hostHeldValues;
    float lastMasterOutputDb = 0.0f, masterGain = 1.0f;

    friend struct TessaranProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaranAudioProcessor)
};
