/*
 * Holds the wording of the editor's help as compile-time constants, with no code to run. A control
 * that stands alone has its own named constant, while controls that come in rows or panels share
 * an array indexed by position. TessaranAudioProcessorEditor::applyHelpTooltips reads them and
 * hands each control either its text or an empty string, so wording changes here and the pairing
 * of text and control changes there. The texts are plain literals, not built from the parameters,
 * so the ranges, counts, latencies and mouse gestures they quote must be edited by hand when the
 * behaviour changes.
 */
#pragma once

// The detailed tooltips the help switch ("?") turns on. Each begins with its control's name in
// capitals and a colon; plain ASCII so every host's tooltip font can show them.
namespace tessaran::editor::help
{
// inline gives the program one copy of each pointer however many sources include this header, and
// constexpr fixes the pointer as well as the characters. The texts become juce::String through its
// const char* constructor, which expects 7-bit ASCII and asserts on other bytes in debug builds,
// so write +/- and "degrees" rather than symbols.
inline constexpr const char* mainPage = "MAIN: Show Ring Modulation, Amplitude Modulation, stage visualisers, Master Mix and Output.";
inline constexpr const char* modulationPage = "MODULATION: Show LFOs, Wander generators and the 24-slot modulation matrix.";
inline constexpr const char* processingOrder
    = "PROCESSING ORDER: Swap Ring > AM and AM > Ring. Drag either effect panel horizontally to do the same.";
// The bare-letter rule is spelled out because the result is easily mistaken: G alone means G0, two
// octaves below G2 and so a quarter of its frequency.
inline constexpr const char* frequencyDisplay
    = "FREQUENCY DISPLAY: Choose Hz or Note. Carrier/Rate readouts remain editable in either mode: enter 440, G2, C5, or a bare note letter (octave 0).";
inline constexpr const char* logo = "TESSARAN: Right-click the supplied logo to open technical background and credits.";
// The scope depends on both page and mouse button, so this one text has to cover the MAIN page's
// two cases and point to the others; the tab texts further down describe what a right-click on
// each modulation tab randomises.
inline constexpr const char* randomise
    = "RANDOMISE: MAIN left-click randomises effect parameters only; MAIN right-click also randomises effect order, LFOs and Matrix routes. Other pages apply page-specific randomisation.";
inline constexpr const char* undoRedo = "UNDO / REDO: Left-click Undo. Right-click Redo.";
// The .tspreset extension is written out here and again in presetName and presetRefresh, so a
// change of extension touches all three.
inline constexpr const char* savePreset = "SAVE PRESET: Store the complete Tessaran state as an .tspreset file.";
// The right-click reset is described here and again in init. The two texts have to keep agreeing
// that it is the same action.
inline constexpr const char* loadPreset
    = "LOAD PRESET: Open the modeless preset browser. Single-click auditions; LOAD commits; CANCEL restores the pre-browser sound. Right-click LOAD resets the whole plug-in.";
// Shown even while help is off, so it has to make sense to someone who has seen none of the other
// texts.
inline constexpr const char* helpSwitch = "HELP: Toggle detailed Tessaran tooltips.";
inline constexpr const char* zoom
    = "ZOOM: Right-click the background to draw the whole editor at 75 to 200 %. Ctrl + plus, Ctrl + minus and Ctrl + 0 (back to 100 %) work anywhere in the window. Steps too large for the screen are greyed out.";
inline constexpr const char* init
    = "INIT: Reset every Tessaran parameter (effects, modulation, Matrix, order and limiter mode) to the factory Init state. Undoable. Right-click LOAD does the same.";
inline constexpr const char* quality
    = "QUALITY: STANDARD runs the effect at the host's rate, as designed: square, saw and driven carriers and the clipping modes fold "
      "harmonics above half the sample rate back as inharmonic tones, the classic harsh ring-modulator edge. CLEAN runs both stages, "
      "the master section and the clipping modes four times oversampled with band-limited carriers, so nothing folds back: the same "
      "sound without the aliasing. It costs many times Standard's CPU and adds 69 samples of latency (1.4 ms at 48 kHz), which hosts compensate "
      "automatically. Saved with the sound and in presets; Init and the dice leave it as it is. Undoable.";
// In linear terms the ceiling of -0.3 dBFS is about 0.966 and the Soft Clip threshold of -4.7 dBFS
// about 0.58, so by this description a peak of 0.5 passes Soft Clip unchanged and one of 0.8 is
// rounded. The 1.5 ms of latency is 72 samples at 48 kHz, separate from the 69 that the quality
// text quotes for Clean.
inline constexpr const char* outputLimiter
    = "OUTPUT LIMITER: Final protection stage after Master Mix/Output, ceiling -0.3 dBFS. TRANSPARENT = 1.5 ms look-ahead peak limiter, smooth and clean. "
      "PUNCH = faster look-ahead limiter, snappier and louder. SOFT CLIP = untouched below about -4.7 dBFS, then rounds peaks into the ceiling. "
      "HARD CLIP = flat clip at the ceiling, gritty when pushed. SATURATE = gentle tanh colour on everything. LIMITER OFF = no protection; peaks can exceed 0 dBFS. "
      "All modes add the same 1.5 ms latency, which hosts compensate automatically.";

inline constexpr const char* presetName = "PRESET NAME: Enter the name used when saving a Tessaran .tspreset file.";
inline constexpr const char* presetList
    = "PRESET LIST: Single-click a preset to audition it immediately. Double-click confirms the selected preset.";
// One text covers both modes of the browser, since the help switch hands over a single string for
// this button and does not look at which mode is open.
inline constexpr const char* presetAction
    = "PRESET ACTION: SAVE stores the named preset. In Load mode, LOAD confirms the currently auditioned preset.";
inline constexpr const char* presetCancel
    = "CANCEL: Close the preset browser. During Load auditioning this restores the complete state from before the browser was opened.";
inline constexpr const char* presetRefresh = "REFRESH: Re-scan the Tessaran preset folder for .tspreset files.";

// Indexed like the editor's ring and AM knob rows.
inline constexpr const char* ringKnobs[10] = {
    "RING CARRIER: Bipolar carrier frequency from 0.1 Hz to 20 kHz. Slow settings approach polarity-flipping tremolo; audio-rate settings create sum/difference sidebands.",
    "RING FINE: Fine-tunes the carrier by +/-100 cents.",
    "RING PHASE: Shifts the carrier's phase by 0 to 360 degrees on both channels.",
    "RING STEREO PHASE: Sets how far apart the left and right carrier phases sit, from -180 to +180 degrees, split evenly between the channels.",
    "RING FEEDBACK: Feeds the previous ring-modulated sample back into the multiplier for recursive sideband behaviour.",
    "RING SHAPE: Hardens the carrier from its pure waveform at 0% towards a square with the same zero crossings at 100%.",
    "RING DRIVE: Saturates the signal entering the multiplier. Range 0-12 dB; randomisation caps it at 3 dB.",
    "RING SPREAD: Detunes the left and right carriers apart by up to 100 cents for a wider, beating stereo image.",
    "RING WIDTH: Stereo width of the wet ring-modulated signal. 100% is normal stereo.",
    "RING MIX: Equal-power dry/wet blend for the Ring Modulation stage.",
};
// Eleven waveforms, counting Saw Up and Saw Down separately, so choice values run from 0 (Sine) to
// 10 (Smooth Random). A waveform added to the choice has to be named here and in amWaveform, which
// repeats the list.
inline constexpr const char* ringWaveform
    = "RING WAVEFORM: Select Sine, Triangle, Saw Up/Down, Square, Pulse 25%, Half Sine, Absolute Sine, Exponential, Sample & Hold or Smooth Random as the bipolar carrier.";

// Same layout as ringKnobs from Phase on except at index 4, which is Bias here and Feedback there;
// index 1 is Depth here and Fine there. The fixed size turns an eleventh text into a compile error
// but does not catch a missing one: a forgotten comma joins two neighbours into one entry, moves
// every later text up one knob and leaves the last pointer null.
inline constexpr const char* amKnobs[10] = {
    "AM RATE: Modulator frequency from 0.05 Hz to 20 kHz. Low rates produce tremolo; audio rates create AM sidebands.",
    "AM DEPTH: 0% leaves gain constant; 100% applies the full unipolar modulation waveform.",
    "AM PHASE: Shifts the modulator's phase by 0 to 360 degrees on both channels.",
    "AM STEREO PHASE: Sets how far apart the left and right modulator phases sit, from -180 to +180 degrees; 180 degrees gives auto-pan movement.",
    "AM BIAS: Shifts the bipolar waveform before unipolar conversion, changing the gain contour.",
    "AM SHAPE: Hardens the modulator from its pure waveform at 0% towards a square with the same zero crossings at 100%.",
    "AM DRIVE: Saturates the signal before amplitude multiplication. Range 0-12 dB; randomisation caps it at 3 dB.",
    "AM SPREAD: Detunes the left and right modulators apart by up to 100 cents so the two channels drift against each other.",
    "AM WIDTH: Stereo width of the wet amplitude-modulated signal. 100% is normal stereo.",
    "AM MIX: Equal-power dry/wet blend for the Amplitude Modulation stage.",
};
// Kept apart from ringWaveform although the names are the same, because the wave acts as a
// modulator here and as a bipolar carrier there.
inline constexpr const char* amWaveform
    = "AM WAVEFORM: Select Sine, Triangle, Saw Up/Down, Square, Pulse 25%, Half Sine, Absolute Sine, Exponential, Sample & Hold or Smooth Random as the modulator.";

inline constexpr const char* masterMix = "MASTER MIX: Wet/dry blend for the complete two-effect chain.";
inline constexpr const char* output = "OUTPUT: Final plug-in output gain in dB.";
// This text and amCard mirror each other: each names the other panel as the drop target, so a
// change to the gesture belongs in both.
inline constexpr const char* ringCard
    = "RING MODULATION: Drag this panel onto the Amplitude Modulation panel (it glows blue) to swap order. Right-click the header to reset only this stage.";
inline constexpr const char* amCard
    = "AMPLITUDE MODULATION: Drag this panel onto the Ring Modulation panel (it glows blue) to swap order. Right-click the header to reset only this stage.";

// "Exposed" means the timing control currently visible: Sync shows Division and hides Rate, and
// free running does the reverse. The randomised control therefore depends on each LFO's own Sync
// setting, and one right-click can change Division on one LFO and Rate on another.
inline constexpr const char* lfoTab
    = "LFOs: Four modulation oscillators; all default to Sync and Unipolar. Right-click: randomise the Shape and the exposed timing control (Division when Synced, Rate when Free) of all four LFOs.";
inline constexpr const char* wanderTab
    = "WANDER: Four stochastic modulation generators; they default to free-running and Unipolar. Right-click: randomise the exposed timing control (Period when Synced, Rate when Free) of all four Wander sources.";
// Contiguous means without gaps: a draw of five routes fills rows 1 to 5. The 24 here matches the
// number of rows that applyHelpTooltips walks through and the count given in modulationPage.
inline constexpr const char* matrixTab
    = "MATRIX: 24 routing slots with source, destination and signed depth. Right-click: replace the Matrix with 1-24 random routes in one contiguous block starting at row 1. "
      "Sources are LFO/Wander, plus any external source (Mod Wheel, Velocity, Aftertouch, Input Env) already present in the Matrix. Drag a source display (LFO1-W4) onto a row's Source box to assign it.";
// The same text goes on all four LFO panels, so it says "this LFO" and carries no number.
inline constexpr const char* lfoPanel
    = "LFO PANEL: Right-click the title to randomise this LFO's Shape and Division/Rate. Drag the panel onto another LFO panel to swap all their settings, "
      "or drag an LFO display from the top bar onto this panel to copy that LFO's settings here (LFO names and Matrix routes stay put).";
inline constexpr const char* wanderPanel
    = "WANDER PANEL: Right-click the title to randomise this source's Period/Rate. Drag the panel onto another Wander panel to swap all their settings, "
      "or drag a Wander display from the top bar onto this panel to copy that source's settings here (names and Matrix routes stay put).";

// In the order of the LFO panel's controls: wave, rate, sync, division, phase, unipolar, retrigger, fade, offset.
inline constexpr const char* lfoControls[9] = {
    "LFO SHAPE: Sine, Triangle, Saw Up, Saw Down, Square, Sample & Hold or Smooth Random.",
    "LFO RATE: Free-running speed in Hz; visible when Sync is off.",
    "LFO SYNC: Lock this LFO to host PPQ timing.",
    "LFO DIVISION: Sets the synced cycle length as a note value of the host tempo; visible when Sync is on.",
    "LFO PHASE: Shifts the LFO's waveform within its cycle by 0 to 360 degrees.",
    "LFO UNI: Map the oscillator to 0..+1 instead of -1..+1.",
    "LFO RETRIG: Restart random/fade state on retrigger events.",
    "LFO FADE IN: Ramp modulation depth after retrigger.",
    "LFO OFFSET: Adds a constant from -100% to +100% to the LFO's output.",
};

// In the order of the Wander panel's controls: rate, sync, division, feel, smooth, range, unipolar, retrigger, offset.
inline constexpr const char* wanderControls[9] = {
    "WANDER RATE: Sets how many random steps per second the source takes while Sync is off.",
    "WANDER SYNC: Switch between free Rate and synchronised Period.",
    "WANDER PERIOD: Sets the time between random steps as a note value of the host tempo; visible when Sync is on.",
    "WANDER FEEL: Sets how large each random step may be, from standing still at 0% to leaps across most of the range at 100%.",
    "WANDER SMOOTH: Sets how slowly the output glides towards each new step, from 1 ms at 0% to about 2.5 s at 100%.",
    "WANDER RANGE: Scales the size of the source's output from 0% to 100%.",
    "WANDER UNI: Map the source to 0..+1 instead of -1..+1.",
    "WANDER RETRIG: Restarts the source's period and random walk on retrigger events.",
    "WANDER OFFSET: Adds a constant from -100% to +100% to the source's output.",
};

// In the order of a matrix row's controls: enable, source, destination, depth.
inline constexpr const char* matrixRow[4] = {
    "MATRIX SLOT ENABLE: Left-click enables/disables this route without losing its settings. Right-click clears the whole row (Off / Off / 0 %).",
    "MATRIX SOURCE: Choose LFO, Wander, MIDI or Input Envelope, or drag a source display (LFO1-W4) here. Choosing a source enables the slot.",
    "MATRIX DESTINATION: Choose a continuous Tessaran parameter. Choosing a destination enables the slot.",
    "MATRIX DEPTH: Signed modulation amount; negative values invert the source.",
};
}
