"""What the mutation run plants faults in, which tests judge them, the hand-written faults and the
mutants known to be equivalent."""

from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
PROCESSOR = ROOT / "source" / "processor"

# The audio path: what runs inside processBlock, and what prepares it.
AUDIO_FILES = [
    "PluginProcessor.cpp", "ModulationSources.cpp", "Modulation.cpp", "MidiMapping.cpp",
    "RingDSP.cpp", "AmplitudeDSP.cpp", "CarrierGenerator.h", "StageCommon.h", "ValueSmoother.h",
    "WaveformBank.h", "OutputLimiter.cpp", "TargetRanges.h", "LoopTanh.h", "LoopTanh.cpp",
    "FastMath.h", "FastMathKernels.h", "PluginProcessor.h",
    "CleanBlep.cpp", "CleanCarrier.cpp", "CleanStages.cpp", "CleanChain.cpp",
    "CleanHalfBand.cpp", "CleanKernels.cpp", "CleanKernelsAvx2.cpp", "CleanKernelTemplates.h",
    "CleanMath.h",
]

# Only the functions of the audio path in files that also hold other code (message-thread
# bookkeeping such as MIDI learn and slot editing is covered by its own tests, not by this run).
FUNCTIONS = {
    # The constructor wires the parameters to what the audio thread reads: the raw values, the
    # watchers that tell it to read them again, the target ranges and the MIDI mapping's slots.
    "PluginProcessor.cpp": ["TessaranAudioProcessor", "replaceNonFinite", "prepareToPlay", "releaseResources",
                            "processBlock", "processBlockBypassed", "runControlBlock", "mixedAndGained", "mixAndGain", "runStages",
                            "writeSnapshot", "handleMidi", "readHostTransport"],
    "PluginProcessor.h": ["ChangeWatcher", "LfoSettings", "WanderSettings", "masterGainFor"],
    "MidiMapping.cpp": ["applyMidiMapping"],
}

# Lines of those functions that feed only the editor's display or the LV2 host's value report,
# never the sound: (file, the line as written[, which of the file's lines with that text, from 1]).
NOT_AUDIO = [
    ("PluginProcessor.cpp", "modulatedValues[k].store (targetParameters[k] != nullptr ? targetParameters[k]->getValue() : 0.0f);"),
    ("PluginProcessor.cpp", "for (size_t k = 0; k < (size_t) scopeSize; ++k)", 1),
    ("PluginProcessor.cpp", "ringScope[k].store (0.0f);", 1),
    ("PluginProcessor.cpp", "amScope[k].store (0.0f);", 1),
    ("PluginProcessor.cpp", "if (wrapperType == wrapperType_LV2)", 1),
    ("PluginProcessor.cpp", "hostValueReport = std::make_unique<tessaran::HostValueReport> (*this, parameters.state);"),
]

# A header's inline code is compiled into the translation units that use it. Rebuilding all that
# include it (through PluginProcessor.h that is nearly everything) would take minutes a mutant, so
# each header lists the units whose code calls into it; the check that the objects changed (mutate.py)
# shows when a mutant reached none of them.
HEADER_USERS = {
    "CarrierGenerator.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                           "tests/WaveformBankTests.cpp"],
    "StageCommon.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                      "source/processor/ModulationSources.cpp", "tests/WaveformBankTests.cpp"],
    "ValueSmoother.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                        "tests/WaveformBankTests.cpp"],
    "WaveformBank.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                       "source/processor/ModulationSources.cpp", "tests/WaveformBankTests.cpp"],
    "TargetRanges.h": ["source/processor/PluginProcessor.cpp", "source/processor/ModulationSources.cpp",
                       "tests/ModulationTests.cpp"],
    "LoopTanh.h": ["source/processor/RingDSP.cpp", "source/processor/LoopTanh.cpp", "tests/WaveformBankTests.cpp"],
    "PluginProcessor.h": ["source/processor/PluginProcessor.cpp", "source/processor/ModulationSources.cpp"],
    "FastMath.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                   "source/processor/ModulationSources.cpp", "source/processor/OutputLimiter.cpp",
                   "source/processor/LoopTanh.cpp", "source/processor/FastMathAvx2.cpp",
                   "source/processor/FastMathAvx512.cpp", "tests/WaveformBankTests.cpp"],
    "FastMathKernels.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                          "source/processor/ModulationSources.cpp", "source/processor/OutputLimiter.cpp",
                          "source/processor/FastMathAvx2.cpp", "source/processor/FastMathAvx512.cpp",
                          "tests/WaveformBankTests.cpp"],
    "CleanKernelTemplates.h": ["source/processor/CleanKernels.cpp", "source/processor/CleanKernelsAvx2.cpp"],
    "CleanMath.h": ["source/processor/CleanCarrier.cpp", "source/processor/CleanStages.cpp", "tests/CleanMathTests.cpp"],
}

# The tests that judge a mutant: the reference comparison first (it kills most of them within
# seconds), then the suites that test the audio path directly.
TEST_GROUPS = [
    "ReferenceComparison.*:StageReference.*",
    "SoundProperties.*:RingStage.*:AmplitudeStage.*:Stages.*:OutputLimiter.*:Modulation.*:MidiMapping.*:"
    "ProcessorFrame.*:EndToEnd.*:Reliability.*:WaveformBank.*:ValueSmoothers.*:RealtimeGuard.*:CleanQuality.*:CleanHalfBand.*:"
    "CleanCarrier.*:CleanMath.*",
]

# Faults of the kinds speed work makes, written by hand, always in the set: (file, text on the
# line, what it becomes).
CURATED = [
    # The ring's carrier loses its sign, without and with drive.
    ("RingDSP.cpp", "wet[ch][i] = carrier[ch][i] * x[ch][i];", "wet[ch][i] = std::abs (carrier[ch][i]) * x[ch][i];"),
    ("RingDSP.cpp", "timesSignOf ((double) carrier[ch][i] * drive.inverseNormaliser, s)",
     "timesSignOf (std::abs ((double) carrier[ch][i]) * drive.inverseNormaliser, s)"),
    # Feedback added after the multiplier instead of before it.
    ("RingDSP.cpp", "const double w = (double) carrier[ch][i] * ((double) x[ch][i] + (double) fb[i] * m[ch]);",
     "const double w = (double) carrier[ch][i] * (double) x[ch][i] + (double) fb[i] * m[ch];"),
    # A cached control that keeps its first value.
    ("StageCommon.h", "if (bits != inputBits || ! valid)", "if (! valid)"),
    # A fast path that looks at one channel only.
    ("OutputLimiter.cpp", "m = std::max (m, (int32_t) magnitudeBits (x[j]));",
     "m = std::max (m, (int32_t) (magnitudeBits (x[j]) | (x[j] < 0.0f ? 0x80000000u : 0u)));"),
    # The sources step a whole control block on a short one.
    ("PluginProcessor.cpp", "runControlBlock (s, juce::jmin (controlBlockSize, N - s));", "runControlBlock (s, controlBlockSize);"),
    # The master mix law changed.
    ("PluginProcessor.cpp", "const float y = ((out - dry) * mix + dry) * gain;",
     "const float y = ((out - dry) * std::sqrt (mix) + dry) * gain;"),
    # The pitch wheel's low byte dropped.
    ("PluginProcessor.cpp", "applyMidiMapping (number, byte2 * 128 + byte1, 16383, channel);",
     "applyMidiMapping (number, byte2 * 128, 16383, channel);"),
    # The random shapes share one carrier across the channels.
    ("CarrierGenerator.h", "const bool shared = channels == 2 && wave < 9", "const bool shared = channels == 2 && wave < 11"),
    # A group of parameters not wired to the watcher that makes the audio thread read them again.
    ("PluginProcessor.cpp", "parameters.addParameterListener (targetIDs[k], &targetWatcher);", ";"),
    ("PluginProcessor.cpp", "parameters.addParameterListener (lfoID (i, lfoSuffixes[p]), &sourceWatcher);", ";"),
    ("PluginProcessor.cpp", "parameters.addParameterListener (wanderID (i, wanderSuffixes[p]), &sourceWatcher);", ";"),
    ("PluginProcessor.cpp", "parameters.addParameterListener (modID (i, matrixSuffixes[p]), &matrixWatcher);", ";"),
    # The watchers: one that starts "nothing changed", one that hears no change, one that never tells.
    ("PluginProcessor.h", "std::atomic<bool> changed { true };", "std::atomic<bool> changed { false };"),
    ("PluginProcessor.h", "{ changed.store (true); }", "{}"),
    ("PluginProcessor.h", "return changed.load (std::memory_order_relaxed) && changed.exchange (false);", "return false;"),
]

# Mutants that cannot change what the code computes: (file, the line as written, the mutated line,
# why[, which of the file's lines with that text, from 1, where there are several]). Lines compare
# without their indentation.
_SETTLED_MINIMA = ("refilling the sliding-minimum arrays with 1s every time the limiter settles, as before the "
                   "flag that skips it, gives the same output; after a reset a full stretch always runs (and clears "
                   "the flag) before the limiter can settle")
_FIRST_SETTINGS = ("a Wander's settings are read from the parameters before its first block (the watcher starts "
                   "changed), and a direct call sets its own: the starting values are never used")
_FIRST_LFO_SETTINGS = ("an LFO's settings are read from the parameters before its first block (the watcher starts "
                       "changed): the starting values are never used")
_SINE_PATHS = ("the LFOs' sines one at a time or in one pass of the array form: the same values either way; the "
               "count only picks the path")
_QUICK_CHECK = ("the quick check only decides whether a chunk is scanned sample by sample, which finds the same "
                "first sample over the ceiling")

_ZERO_FEEDBACK_TERM = ("the products without the chain run only while the feedback is exactly 0, so the feedback "
                       "term added is a zero (the memory is clamped to [-2, 2]): the same sum, a zero input's sign "
                       "aside")
_SECOND_CHANNEL = ("the second pointer is read only when there are two channels (a mono buffer's second pointer is "
                   "null: the framework keeps a null one past the last channel)")

EQUIVALENT_LIST = [
    ("CleanBlep.cpp", "if (i > 0)", "if (i > 1)",
     "the ramp's first trapezoid is half the step's first value times a 2048th of a sample, some 1e-12: the table "
     "rounds to the same floats"),
    ("CleanCarrier.cpp", "qK.assign (size, 1.0f);", "qK.assign (size, 1.1f);",
     "entries before the first written are never heard (their serial is 0)"),
    ("CleanCarrier.cpp", "qScale.assign (size, 1.0f);", "qScale.assign (size, 1.1f);",
     "entries before the first written are never heard (their serial is 0)"),
    ("CleanCarrier.cpp", "lag = std::min (lag, keep);", ";",
     "the lag is set after every allocation, and clamped there (it is 0 before)"),
    ("CleanCarrier.cpp", "if (m == 0 || qInc.empty())", "if (m == 0 && qInc.empty())",
     "writeControls makes no sample when the queue is not allocated: m is 0 then"),
    ("CleanCarrier.cpp", "breakAt[1] = leader.breakAt[1];", ";",
     "every run sets the breaks from its wave before it reads them"),
    ("CleanCarrier.cpp", "double last = std::numeric_limits<double>::quiet_NaN();",
     "double last = -(std::numeric_limits<double>::quiet_NaN());",
     "a NaN of either sign compares unequal to every cycle"),
    ("TargetRanges.h", "startOnly[k] = end[k] <= start[k] ? ~0u : 0u;", "startOnly[k] = end[k] < start[k] ? ~0u : 0u;",
     "no modulation target's range ends at or below its start (nor the padding's, 0 to 1): the mask is 0 either way"),
    ("TargetRanges.h",
     "const __m128 toStart = _mm_or_ps (_mm_cmple_ps (value, s), _mm_load_ps (reinterpret_cast<const float*> (startOnly.data() + k)));",
     "const __m128 toStart = _mm_or_ps (_mm_cmple_ps (value, s), _mm_load_ps (reinterpret_cast<const float*> (startOnly.data())));",
     "no modulation target's range ends at or below its start (nor the padding's, 0 to 1): the mask it adds is all 0"),
    ("TargetRanges.h", "for (size_t k = 0; k < padded; ++k)", "for (size_t k = 0; k < padded - 1; ++k)",
     "(the span and mask loop) only the last padding lane is left out, and no one reads its conversion", 1),
    ("ModulationSources.cpp", "if (r != step.rate || m != step.length || sampleRate != step.sampleRate)", "if (true)",
     "working out a free LFO's step every block gives the same value; keeping it only saves a division"),
    ("ModulationSources.cpp", "lastConversionValid = true;", ";",
     "the matrix then converts and stores its values every block: the same values, only slower"),
    ("PluginProcessor.h", "rangeClamped = juce::jlimit (0.0f, 1.0f, range);",
     "rangeClamped = juce::jlimit (0.0f, 1.1f, range);",
     "Wander Range is a percentage over 100 and no route moves it: it never exceeds 1"),
    ("PluginProcessor.h", "float rate = 0.0f, feel = 0.0f, smooth = 0.0f, range = 0.0f, offset = 0.0f;",
     "float rate = 0.0f, feel = 0.1f, smooth = 0.0f, range = 0.0f, offset = 0.0f;", _FIRST_SETTINGS),
    ("PluginProcessor.h", "float feelClamped = 0.0f, rangeClamped = 0.0f, lowest = -1.0f;",
     "float feelClamped = 0.0f, rangeClamped = 0.1f, lowest = -1.0f;", _FIRST_SETTINGS),
    ("PluginProcessor.h", "float feelClamped = 0.0f, rangeClamped = 0.0f, lowest = -1.0f;",
     "float feelClamped = -(0.0f, rangeClamped = 0.0f, lowest = -1.0f);", _FIRST_SETTINGS),
    ("PluginProcessor.h", "double smoothClamped = 0.0;", "double smoothClamped = 0.1;", _FIRST_SETTINGS),
    ("CarrierGenerator.h", "if ((ramping[K] || ...)) // mostly none: then not even a pass that tests each",
     "if (true) // mostly none: then not even a pass that tests each",
     "the pass steps only the smoothers that ramp: run when none does, it writes nothing"),
    ("CarrierGenerator.h", ": (void) 0),", ": (void) 1),", "the value of the other branch is discarded"),
    ("RingDSP.cpp", "else if (noFeedback)", "else if (false)",
     "without this shortcut the feedback loop runs with a feedback of 0: the same products (the double product "
     "of two floats is exact, rounded once), a zero input's sign aside"),
    ("RingDSP.cpp", "const double s = Loop ? (double) x[ch][i] * g16 + fbg * m[ch] : (double) x[ch][i] * g16;",
     "const double s = true ? (double) x[ch][i] * g16 + fbg * m[ch] : (double) x[ch][i] * g16;", _ZERO_FEEDBACK_TERM),
    ("RingDSP.cpp", "const __m128d s = Loop ? _mm_add_pd (xg, _mm_mul_pd (_mm_set1_pd ((double) fb[i] * g16), m)) : xg;",
     "const __m128d s = true ? _mm_add_pd (xg, _mm_mul_pd (_mm_set1_pd ((double) fb[i] * g16), m)) : xg;",
     _ZERO_FEEDBACK_TERM),
    ("PluginProcessor.h", "int wave = 0;",
     "int wave = 1;", _FIRST_LFO_SETTINGS),
    ("PluginProcessor.h", "double beats = 1.0, phaseOffset = 0.0, rate = 0.0;",
     "double beats = 1.0, phaseOffset = 0.1, rate = 0.0;", _FIRST_LFO_SETTINGS),
    ("PluginProcessor.h", "double beats = 1.0, phaseOffset = 0.0, rate = 0.0;",
     "double beats = -(1.0, phaseOffset = 0.0, rate = 0.0);", _FIRST_LFO_SETTINGS),
    ("PluginProcessor.h", "float fadeSeconds = 0.0f, offset = 0.0f;",
     "float fadeSeconds = -(0.0f, offset = 0.0f);", _FIRST_LFO_SETTINGS),
    ("PluginProcessor.h", "float fadeSeconds = 0.0f, offset = 0.0f;",
     "float fadeSeconds = 0.1f, offset = 0.0f;", _FIRST_LFO_SETTINGS),
    ("PluginProcessor.h", "float lowest = -1.0f; // of the output: 0 when unipolar",
     "float lowest = -(-1.0f); // of the output: 0 when unipolar", _FIRST_LFO_SETTINGS),
    ("PluginProcessor.h", "float lowest = -1.0f; // of the output: 0 when unipolar",
     "float lowest = -1.1f; // of the output: 0 when unipolar", _FIRST_LFO_SETTINGS),
    ("ModulationSources.cpp", "sines += settings.isSine() ? 1 : 0;", "sines += settings.isSine() ? 0 : 0;", _SINE_PATHS),
    ("ModulationSources.cpp", "sines += settings.isSine() ? 1 : 0;", ";", _SINE_PATHS),
    ("ModulationSources.cpp", "if (sines < 2)", "if (sines < 1)", _SINE_PATHS),
    ("ModulationSources.cpp", "if (sines < 2)", "if (sines <= 2)", _SINE_PATHS),
    ("ModulationSources.cpp", "int sines = 0;", "int sines = 1;", _SINE_PATHS),
    ("PluginProcessor.h", "bool isSine() const noexcept { return wave <= 0; } // the shape bank takes indices below 0 as 0",
     "bool isSine() const noexcept { return wave < 0; } // the shape bank takes indices below 0 as 0",
     "a Sine LFO then takes its value from the shape bank's Sine, which is the same single-value sine"),
    ("ModulationSources.cpp", "return lo > upper ? lo : upper;", "return lo >= upper ? lo : upper;",
     "only a -0 against a bound of 0 comes out +0 instead; the matrix adds it to a value and the editor shows it, "
     "where the two zeros give the same"),
    ("ModulationSources.cpp", "const float upper = hi < x ? hi : x;", "const float upper = hi <= x ? hi : x;",
     "every caller's upper bound is 1, where giving the bound or the equal value is the same float"),
    ("ModulationSources.cpp", "const double r = juce::jlimit (0.00005, 250.0, (double) step.rateHz (bpm));",
     "const double r = juce::jlimit (0.00005, 250.1, (double) step.rateHz (bpm));",
     "a Wander's fastest rate is 2 Hz free or 160 Hz synced (400 BPM, a period of 1/24 beat): the upper "
     "clamp never bites"),
    ("TargetRanges.h", "startOnly[k] = end[k] <= start[k] ? ~0u : 0u;", ";",
     "the mask is for a range that ends at or below its start; no modulation target's range does (nor the "
     "padding's, 0 to 1), so it stays 0 either way"),
    ("ModulationSources.cpp", "for (size_t k = 0; k < out.size(); ++k)", "for (size_t k = 0; k < out.size() - 1; ++k)",
     "(blendTouched) the last of the 24 lanes is padding beyond the 22 targets and is never read"),
    ("OutputLimiter.cpp", "if (! minimaAllOnes)", "if (true)", _SETTLED_MINIMA),
    ("OutputLimiter.cpp", "minimaAllOnes = true;", ";", _SETTLED_MINIMA),
    ("OutputLimiter.cpp", "minimaAllOnes = false;", ";", _SETTLED_MINIMA, 1),
    ("OutputLimiter.cpp", "int32_t m = 0;", "int32_t m = 1;", _QUICK_CHECK),
    ("OutputLimiter.cpp", "if (m > limit)", "if (m >= limit)", _QUICK_CHECK),
    ("OutputLimiter.cpp", "if (m > limit)", "if (true)", _QUICK_CHECK),
    ("OutputLimiter.cpp", "constexpr int chunk = 32;", "constexpr int chunk = 33;", _QUICK_CHECK),
    ("OutputLimiter.cpp", "constexpr int chunk = 32;", "constexpr int chunk = 31;", _QUICK_CHECK),
    ("OutputLimiter.cpp", "std::fill (suffix, suffix + avgSize, 1.0f);", "std::fill (suffix, suffix + avgSize, 1.1f);",
     "a suffix minimum is only read in a minimum with the current block's own, which is at most 1: 1.1 and 1 "
     "give the same"),
    ("PluginProcessor.cpp", "if (runLength > 0 && sameBits (values, runValues))",
     "if (runLength > 1 && sameBits (values, runValues))",
     "a one-sample run left unjoined goes through the stages in a call of its own: their output does not "
     "depend on where a run is cut"),
    ("PluginProcessor.cpp", "if (runLength > 0 && sameBits (values, runValues))",
     "if (runLength >= 0 && sameBits (values, runValues))",
     "with no run yet, joining the first control block to an empty run from 0 with the same controls gives the same run"),
    ("PluginProcessor.h",
     "masterGain = db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);",
     "masterGain = db <= -100.0f ? 0.1f : std::pow (10.0f, db / 20.0f);",
     "Master Output stops at -24 dB (the matrix clamps to the range too): the -100 dB branch is never taken"),
    ("RingDSP.cpp",
     "increments.compute (freq, freqConstant, sp, spreadConstant, n, fine, 0.05, 0.45 * sampleRate,",
     "increments.compute (freq, freqConstant, sp, spreadConstant, n, fine, 0.06, 0.45 * sampleRate,",
     "the ring's slowest carrier is 0.1 Hz less 100 cents of fine tune and 50 of spread, about 0.092 Hz: "
     "above either floor"),
    ("AmplitudeDSP.cpp",
     "float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };",
     "float* data[2] = { buffer.getWritePointer (0), channels >= 1 ? buffer.getWritePointer (1) : nullptr };",
     "the second pointer is read only when there are two channels (a mono buffer's second pointer is null)"),
    ("RingDSP.cpp",
     "float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };",
     "float* data[2] = { buffer.getWritePointer (0), channels >= 1 ? buffer.getWritePointer (1) : nullptr };",
     "the second pointer is read only when there are two channels (a mono buffer's second pointer is null)"),
    *[(f, "float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };",
       "float* data[2] = { buffer.getWritePointer (0), true ? buffer.getWritePointer (1) : nullptr };", _SECOND_CHANNEL)
      for f in ("AmplitudeDSP.cpp", "RingDSP.cpp", "OutputLimiter.cpp")],
    ("RingDSP.cpp", "const float* x[2] = { data[0] + chunkStart, channels > 1 ? data[1] + chunkStart : nullptr };",
     "const float* x[2] = { data[0] + chunkStart, true ? data[1] + chunkStart : nullptr };", _SECOND_CHANNEL),
    ("CarrierGenerator.h", "if (bits >= 0x3ff0000000000000u)", "if (true)",
     "a shortcut only: within [0, 1) the wrap subtracts a floor of 0 and adds no cycles"),
    ("TargetRanges.h", "for (size_t k = 0; k < N; ++k)", "for (size_t k = 1; k < N; ++k)",
     "(the probe loop) the probes guard against a range with mapping functions of its own; every target's "
     "own conversion agrees with the parameter's (a test checks each one, all values), so leaving the first "
     "unprobed changes nothing", 3),
    ("LoopTanh.h", "const double c = a < scaledLargest ? a : scaledLargest; // one minsd; a NaN gives the limit",
     "const double c = a <= scaledLargest ? a : scaledLargest; // one minsd; a NaN gives the limit",
     "at the limit both sides are the limit, and a NaN compares false either way"),
    ("OutputLimiter.cpp", "for (int j = 0; j < n; ++j)", "for (int j = 0; j <= n; ++j)",
     "(the exact check) it runs only on a chunk in which the quick check found a sample over the ceiling, "
     "and returns at the first such sample, before j reaches n: the extra pass is never made", 2),
    ("OutputLimiter.cpp", "blockMin = 1.0f;", "blockMin = 1.1f;",
     "(after a settled stretch) the next sample replaces any block minimum above 1 with its own required "
     "gain, never above 1, before the minimum is read"),
    ("OutputLimiter.cpp", "slidingMinimum = q;", ";",
     "the stored minimum only lets the next block start on the settled shortcut; without it the first "
     "sample takes the full path, which gives the same output, and the minimum is worked out anew"),
    ("ValueSmoother.h", "step = Multiplicative ? 1.0f : 0.0f;", "step = false ? 1.0f : 0.0f;",
     "the step is read only while a ramp runs, and every ramp sets it first"),
    ("ValueSmoother.h", "step = Multiplicative ? 1.0f : 0.0f;", "step = true ? 1.0f : 0.0f;",
     "the step is read only while a ramp runs, and every ramp sets it first"),
    ("RingDSP.cpp", "spread.setTarget (juce::jlimit (0.0f, 100.0f, spreadCents));",
     "spread.setTarget (juce::jlimit (0.0f, 100.1f, spreadCents));",
     "Ring Spread stops at 100 cents and the matrix clamps its targets to the parameter's range"),
    ("OutputLimiter.cpp", "constexpr int stretchLength = 64;", "constexpr int stretchLength = 65;",
     "the stretch length only cuts the limiting path into pieces (its buffers follow it): every sample "
     "gets the same operations in the same order"),
    ("OutputLimiter.cpp",
     "constexpr bool plainWhenUnity = Mode == off || Mode == transparent || Mode == punch || Mode == hardClip;",
     "constexpr bool plainWhenUnity = Mode == off || Mode == transparent || Mode == punch && Mode == hardClip;",
     "with the gain exactly 1, Punch and Hard Clip clamp a sample already under the ceiling, which gives "
     "it back unchanged (a NaN too): the plain copy is only a shortcut"),
    ("PluginProcessor.cpp", "expectedNextPpq = std::numeric_limits<double>::quiet_NaN();",
     "expectedNextPpq = -(std::numeric_limits<double>::quiet_NaN());",
     "the expected position is only ever read through std::isfinite, which a NaN of either sign fails"),
    ("RingDSP.cpp", "feedbackMemory[0] = feedbackMemory[1] = 0.0f;", "feedbackMemory[0] = -(feedbackMemory[1] = 0.0f);",
     "a memory of -0 instead of +0 changes at most the sign of a zero output sample"),
    ("CarrierGenerator.h", "int64_t cachedCycle = 0;", "int64_t cachedCycle = 1;",
     "the cache starts empty (a NaN cycle): the first sample fills every cached value before any is read"),
    ("CarrierGenerator.h", "float a = 0.0f, b = 0.0f;", "float a = 0.0f, b = 0.1f;",
     "the cache starts empty (a NaN cycle): the first sample fills every cached value before any is read"),
    ("OutputLimiter.cpp", "slidingMinimum = 0.0f;", "slidingMinimum = 0.1f;",
     "after a reset the settled check needs a minimum of exactly 1 either way: the first block takes the full "
     "path and works the minimum out anew"),
    ("OutputLimiter.cpp", "run = s == previous ? std::min (run + 1, avgSize) : 1;",
     "run = s == previous ? std::min (run + 0, avgSize) : 1;",
     "the run of equal gains then never grows, so the settled shortcut is never taken; the full path gives the "
     "same output"),
    ("TargetRanges.h", "if (! ownWay[k])", "if (true)",
     "asking the parameter's own conversion for every target gives the same values (a test checks each "
     "target's conversion against the parameter's, across its range)"),
    ("StageCommon.h", "float last = -1.0f; // \"none\": spread is never negative",
     "float last = -(-1.0f); // \"none\": spread is never negative",
     "both stages reset their spread to 0 when prepared and glide to the set value (30 ms at any real "
     "sample rate), so the first spread the memory sees is 0 or a glide step, never exactly 1, and the "
     "ratios for 0 are the initial ones"),
    ("MidiMapping.cpp",
     "if (target < 0 || target >= numLearnableParameters)",
     "if (target < 0 || target > numLearnableParameters)",
     "every writer of the slot words (setMidiCcSlot, syncMidiCcMappingsFromState) turns an index outside "
     "the learnable parameters into none first, so no word read here names numLearnableParameters"),
    ("AmplitudeDSP.cpp",
     "if (driveSettings.active)",
     "if (true)",
     "the gain and normaliser arrays are only read when the drive is active; filling them anyway changes nothing",
     1),
    ("OutputLimiter.cpp",
     "const float peak = std::max (std::max (0.0f, std::abs (x0[j])), std::abs (x1[j])); // a NaN counts as 0",
     "const float peak = std::max (std::max (0.1f, std::abs (x0[j])), std::abs (x1[j])); // a NaN counts as 0",
     "0.1 is below the ceiling: a peak raised to 0.1 still needs a gain of 1"),
    ("FastMath.h",
     "i += fastmath::tanhOfProductsOver<fastmath::Sse2> (x + i, s + i, d + i, out + i, n - i);",
     ";",
     "the array forms give the single-value results bit for bit; without the two-lane pass the scalar "
     "loop after it does those values"),
    ("PluginProcessor.cpp",
     "targetNormalised[k].parameter = dynamic_cast<juce::AudioParameterFloat*> (targetParameters[k]);", ";",
     "without the float parameter every target takes the general path, the parameter's getValue(), which for "
     "a float parameter is convertTo0to1 of the same value the memo converts: the same number, only not "
     "remembered"),
    ("PluginProcessor.cpp", "targetNormalised[k].other = targetParameters[k];", ";",
     "the general path is read only for a target that is not a float parameter, and every modulation target "
     "(the stages' and the master section's knobs) is one"),
    ("PluginProcessor.h",
     "bool takeChange() noexcept { return changed.load (std::memory_order_relaxed) && changed.exchange (false); }",
     "bool takeChange() noexcept { return changed.load (std::memory_order_relaxed) || changed.exchange (false); }",
     "once set the flag then never clears: the settings, routes and target values are read again every control "
     "block instead of after a change, from the same parameters by the same expressions (only slower)"),
    ("PluginProcessor.h",
     "if (db != lastMasterOutputDb)",
     "if (true)",
     "working out the master gain again every run gives the same value; remembering it only saves a pow"),
]
EQUIVALENT = {(e[0], e[1].strip(), e[2].strip(), e[4] if len(e) > 4 else None): e[3] for e in EQUIVALENT_LIST}
