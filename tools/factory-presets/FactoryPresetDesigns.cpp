/*
 * Keeps the presets as a table of text settings and turns one entry into parameter values on a
 * processor. apply() walks an entry's settings in table order: a plain ID=VALUE text goes straight
 * to render::applySetting, while a route is split into source, destination and depth and becomes
 * four settings of one matrix slot. Slots are counted from 0 within each call, so no state is kept
 * here between calls; what changes is the processor passed in. A render::Failure thrown on the way
 * is turned into returned text, and an empty string means the whole entry went through.
 */
#include "FactoryPresetDesigns.h"

#include "../render/ParameterSettings.h"
#include "processor/PluginProcessor.h"

namespace tessaran::factory
{
// Every design starts from a fresh processor (Init): both stages on, a 440 Hz sine ring carrier
// and a 5 Hz full-depth sine tremolo, so a design that uses one stage switches the other off
// (ringMix=0 or amMix=0). LFOs start synced, unipolar, 1/4; Wanders free, unipolar, 0.08 Hz.
const std::vector<Design>& designs()
{
    // Built on the first call and kept until the program ends, so references to it and its entries
    // stay valid. Texts must match what applySetting accepts, as they are not checked until
    // apply() runs. Modulators start unipolar, pushing a value one way from where it is set; a
    // design that needs a swing to both sides turns that off, as Tempo Wobble 1-4 does. Pump 1-4
    // keeps it: its falling saw is highest at the start of the beat, so a depth of -60 pulls the
    // output down most there and lets go towards the next. A route listed twice takes two slots.
    static const std::vector<Design> table {
        { "Bell", "Tuned Metal", "Sine carrier on D5, a little sharp: harmonic input turns into struck, inharmonic metal.",
          { "ringFrequency=587.3", "ringFine=31", "ringMix=80", "amMix=0", "masterOutput=2" } },
        { "Bell", "Glass Harmonica", "Triangle carrier high up, detuned across the stereo field, with a slow shimmer.",
          { "ringWave=Triangle", "ringFrequency=1318.5", "ringSpread=14", "ringWidth=170", "ringMix=55",
            "amFrequency=0.7", "amDepth=30", "amStereoPhase=120" } },
        { "Bell", "Gamelan", "A tremolo swinging left and right first, then a driven absolute-sine carrier with feedback that widens the swing: a gong-like cluster that beats. The other order sounds tamer.",
          { "effectOrder=AM > Ring", "amFrequency=5.5", "amDepth=70", "amStereoPhase=180", "ringWave=Absolute Sine",
            "ringFrequency=233", "ringShape=12", "ringFeedback=40", "ringDrive=12", "ringWidth=200", "ringMix=75",
            "masterOutput=-14" } },
        { "Bell", "Velocity Strike", "Harder notes tune the bell higher; loud input brings more of it in.",
          { "ringFrequency=392", "ringMix=40", "amMix=0",
            "route=Velocity>Ring Frequency@30", "route=Input Env>Ring Mix@60" } },

        { "Voice", "Robot", "The classic 30 Hz sine ring modulator for speech.",
          { "ringFrequency=30", "amMix=0", "masterOutput=2" } },
        { "Voice", "Robot Grit", "Square carrier with drive: buzzing, broken speech; a hot input meets the hard clipper.",
          { "ringWave=Square", "ringFrequency=42", "ringDrive=7", "ringMix=85", "amMix=0", "masterOutput=-6", "limiterMode=Hard Clip" } },
        { "Voice", "Alien Radio", "Audio-rate AM sidebands first, then a driven pulse carrier whose feedback loop they crackle through, like a radio off its station; the soft clipper rounds it off.",
          { "effectOrder=AM > Ring", "amFrequency=2800", "amDepth=45", "ringWave=Pulse 25%", "ringFrequency=160",
            "ringFeedback=50", "ringDrive=10", "ringMix=50", "masterOutput=-13", "limiterMode=Soft Clip" } },
        { "Voice", "Formant Drift", "A sine carrier that wanders around its pitch while its stereo phase drifts.",
          { "ringFrequency=320", "ringMix=65", "amMix=0",
            "wander1Unipolar=off", "wander1Rate=0.35", "wander1Smooth=60", "wander1Feel=60",
            "wander2Unipolar=off", "wander2Rate=0.2",
            "route=Wander 1>Ring Frequency@8", "route=Wander 2>Ring Stereo Phase@60" } },

        { "Motion", "Auto Pan Slow", "Full-depth sine AM with the channels in opposite phase: a slow sweep side to side.",
          { "ringMix=0", "amFrequency=0.35", "amStereoPhase=180", "masterOutput=3" } },
        { "Motion", "Auto Pan Triangle", "A quicker, straight-sided pan from a triangle modulator.",
          { "ringMix=0", "amWave=Triangle", "amFrequency=3.2", "amDepth=85", "amStereoPhase=180", "masterOutput=3" } },
        { "Motion", "Tremolo Classic", "Amp-style sine tremolo. It only ever lowers the level, so it runs without the limiter.",
          { "ringMix=0", "amFrequency=5.5", "amDepth=60", "limiterMode=Limiter Off" } },
        { "Motion", "Square Chop", "Hard on/off chopping from a square modulator.",
          { "ringMix=0", "amWave=Square", "amFrequency=7", "masterOutput=2", "limiterMode=Hard Clip" } },
        { "Motion", "Helicopter", "Short 25 % pulses at 13 Hz, slightly detuned between the channels.",
          { "ringMix=0", "amWave=Pulse 25%", "amFrequency=13", "amSpread=100", "masterOutput=4" } },
        { "Motion", "Rotary Ring", "A slow ring carrier a quarter cycle apart per channel: phasey, rotating movement.",
          { "ringFrequency=1.2", "ringStereoPhase=90", "ringMix=50", "amMix=0" } },
        { "Motion", "Tempo Wobble 1-4", "A tempo-locked sine LFO sweeps the ring carrier once per beat.",
          { "ringFrequency=220", "ringMix=60", "amMix=0", "lfo1Unipolar=off",
            "route=LFO 1>Ring Frequency@35" } },

        { "Rhythm", "Gated 1-16", "A tempo-locked square LFO gates the output on sixteenths, with a touch of ring on top.",
          { "ringMix=25", "amMix=0", "lfo1Wave=Square", "lfo1Division=1/16", "lfo1Phase=180",
            "route=LFO 1>Master Output@-100", "route=LFO 1>Master Output@-100", "limiterMode=Punch" } },
        { "Rhythm", "Triplet Swells 1-8T", "Square-carrier ring mod that swells in on every eighth-note triplet.",
          { "ringWave=Square", "ringFrequency=90", "ringMix=0", "amMix=0", "lfo1Wave=Saw Down", "lfo1Division=1/8T",
            "route=LFO 1>Ring Mix@100" } },
        { "Rhythm", "Random Steps 1-16", "Sample-and-hold on the carrier pitch, a new step every sixteenth.",
          { "ringMix=70", "amMix=0", "lfo1Wave=S&H", "lfo1Division=1/16", "lfo1Unipolar=off",
            "route=LFO 1>Ring Frequency@40" } },
        { "Rhythm", "Bar Sweep 2 Bars", "A saw carrier that rises over two bars and starts again.",
          { "ringWave=Saw Up", "ringFrequency=200", "ringMix=50", "amMix=0", "lfo1Wave=Saw Up", "lfo1Division=2 bars",
            "lfo1Unipolar=off", "route=LFO 1>Ring Frequency@60" } },
        { "Rhythm", "Pump 1-4", "Ducks on every beat and swells back, like a side-chained compressor.",
          { "ringMix=0", "amMix=0", "lfo1Wave=Saw Down", "masterOutput=3", "route=LFO 1>Master Output@-60", "limiterMode=Saturate" } },

        { "Texture", "Wander Drift", "Four Wanders move both carriers and their stereo phases: never quite the same twice.",
          { "ringFrequency=260", "ringMix=55", "amFrequency=0.8", "amDepth=40", "masterOutput=2",
            "wander1Unipolar=off", "wander1Rate=0.12", "wander2Unipolar=off", "wander2Rate=0.09",
            "wander3Unipolar=off", "wander3Rate=0.15", "wander4Unipolar=off", "wander4Rate=0.1",
            "route=Wander 1>Ring Frequency@30", "route=Wander 2>AM Frequency@40",
            "route=Wander 3>Ring Stereo Phase@80", "route=Wander 4>AM Stereo Phase@80" } },
        { "Texture", "Shimmer Cloud", "A smooth-random carrier high up, spread wide: a fizzing halo around the dry sound.",
          { "ringWave=Smooth Random", "ringFrequency=2400", "ringMix=35", "ringSpread=60", "ringWidth=200", "amMix=0",
            "route=Wander 1>Ring Mix@30" } },
        { "Texture", "Granular Haze", "Sample-and-hold AM: each channel gets a new random level 28 times a second.",
          { "ringMix=0", "amWave=S&H", "amFrequency=28", "amDepth=85", "masterOutput=3" } },
        { "Texture", "Feedback Smear", "Low sine carrier with heavy feedback: sidebands pile up into a smeared growl.",
          { "ringFrequency=95", "ringFeedback=75", "ringMix=60", "amMix=0", "masterOutput=-4" } },
        { "Texture", "Tidal Width", "A free, very slow LFO breathes the stereo width of a detuned ring carrier.",
          { "ringFrequency=180", "ringSpread=100", "ringStereoPhase=90", "ringMix=45", "amMix=0",
            "lfo1Sync=off", "lfo1Rate=0.07", "lfo1Wave=Triangle", "lfo1Unipolar=off",
            "route=LFO 1>Ring Width@90" } },

        { "Lo-Fi", "Sample Hold", "A sample-and-hold carrier at audio rate: gritty, bit-crushed noise under the signal.",
          { "ringWave=S&H", "ringFrequency=1800", "ringMix=30", "amMix=0",
            "lfo1Sync=off", "lfo1Rate=3.3", "lfo1Wave=S&H", "lfo1Unipolar=off",
            "route=LFO 1>Ring Frequency@20", "limiterMode=Saturate" } },
        { "Lo-Fi", "Broken Speaker", "Half-sine carrier and drive into the saturator: a torn, rattling cone.",
          { "ringWave=Half Sine", "ringFrequency=62", "ringDrive=9", "ringMix=70", "amMix=0", "masterOutput=-5", "limiterMode=Saturate" } },
        { "Lo-Fi", "Crushed Sub", "Saw-down carrier on a low note at full drive; a hot input meets the hard clipper.",
          { "ringWave=Saw Down", "ringFrequency=55", "ringDrive=12", "ringShape=40", "ringMix=60", "amMix=0",
            "masterOutput=-7", "limiterMode=Hard Clip" } },
        { "Lo-Fi", "Exponential Buzz", "An exponential carrier: a lopsided ramp that buzzes like a worn amplifier.",
          { "ringWave=Exponential", "ringFrequency=110", "amMix=0" } },

        { "Perform", "Mod Wheel Sweep", "The mod wheel sweeps the carrier up and brings more of the ring in.",
          { "ringFrequency=110", "ringMix=50", "amMix=0",
            "route=Mod Wheel>Ring Frequency@70", "route=Mod Wheel>Ring Mix@40" } },
        { "Perform", "Aftertouch Tremolo", "A gentle tremolo at rest; press into the keys for a deeper one, harder for faster.",
          { "ringMix=0", "amFrequency=5", "amDepth=50",
            "route=Aftertouch>AM Depth@100", "route=Aftertouch>AM Depth@100", "route=Aftertouch>AM Frequency@20" } },

        { "Dynamic", "Envelope Growl", "Loud playing brings in a square-carrier growl; quiet passages stay clean.",
          { "ringWave=Square", "ringFrequency=70", "ringShape=30", "ringMix=10", "amMix=0",
            "route=Input Env>Ring Mix@80" } },
        { "Dynamic", "Envelope Carrier", "The carrier follows the input's level: attacks bend upwards.",
          { "ringWave=Triangle", "ringFrequency=150", "ringMix=60", "amMix=0",
            "route=Input Env>Ring Frequency@50" } },
        { "Dynamic", "Duck Tremolo", "Tremolo that steps aside while the input is loud and returns in the tails.",
          { "ringMix=0", "amFrequency=6", "amDepth=90", "masterOutput=2", "route=Input Env>AM Depth@-100" } },

        { "Stereo", "Saw Spread", "A saw carrier detuned a quarter tone either side, widened to the maximum.",
          { "ringWave=Saw Up", "ringFrequency=220", "ringSpread=100", "ringWidth=200", "ringMix=45", "amMix=0" } },
    };
    // Handed out by reference, so callers share this one table and pay for building it once.
    return table;
}

// The group is wrapped in a juce::String first because two plain character pointers cannot be
// added. The first entry gives "Bell - Tuned Metal". The result also opens the error text in
// apply(), and a label of this form is what presetUri() turns into a preset's address, so renaming
// a design changes its file name and its URI together.
juce::String fileName (const Design& d) { return juce::String (d.group) + " - " + d.name; }

// Nothing here resets the processor, so pass one that is still at Init: parameters the design does
// not mention keep the values they have, and matrix slots beyond its own routes keep their
// contents. Settings take effect one at a time, and the first failure stops the loop with the
// earlier ones already applied. After a non-empty result the processor therefore holds part of the
// design and should not be saved or rendered as that preset.
juce::String apply (TessaranAudioProcessor& processor, const Design& d)
{
    // Index of the next matrix slot to fill. It moves on for routes alone, so plain settings can
    // stand before, between or after them without leaving gaps.
    int slot = 0;
    // Each character pointer in the table becomes a juce::String here, which supplies the
    // searching and cutting used below.
    for (const juce::String setting : d.settings)
    {
        // The try block sits inside the loop so that the handler still knows which design failed
        // and can return at once. It covers both the plain settings and the four calls made for a
        // route.
        try
        {
            // The test is for the prefix and not for a '>' in the text, because plain values can
            // hold one too: "effectOrder=AM > Ring" must reach applySetting whole.
            if (! setting.startsWith ("route="))
            {
                render::applySetting (processor, setting);
                continue;
            }
            // route=SOURCE>DESTINATION@DEPTH
            const auto route = setting.fromFirstOccurrenceOf ("=", false, false);
            // For "route=Velocity>Ring Frequency@30" the part after '=' is cut into "Velocity",
            // "Ring Frequency" and "30". The source ends at the first '>'.
            const auto source = route.upToFirstOccurrenceOf (">", false, false);
            // The destination runs from the first '>' to the last '@', so an '@' within a
            // destination's name would stay part of it.
            const auto destination = route.fromFirstOccurrenceOf (">", false, false).upToLastOccurrenceOf ("@", false, false);
            // Taken as text, sign included: "@-100" gives "-100", and turning it into a number is
            // left to applySetting.
            const auto depth = route.fromLastOccurrenceOf ("@", false, false);
            // Checked before anything is written, so a route too many leaves the existing slots
            // untouched. With numMatrixSlots slots the last valid index is one less, and a design
            // with exactly that many routes still fits.
            if (slot >= TessaranAudioProcessor::numMatrixSlots)
                return setting + ": no matrix slot left";
            // A route becomes four ordinary settings that share one slot number, so it goes
            // through the same name lookup and value parsing as the plain ones. This suffix
            // already carries its value; the next three end in '=' and have the value from the
            // route appended, which gives applySetting the ID=VALUE form it takes.
            render::applySetting (processor, TessaranAudioProcessor::modID (slot, "Enabled=on"));
            render::applySetting (processor, TessaranAudioProcessor::modID (slot, "Source=") + source);
            render::applySetting (processor, TessaranAudioProcessor::modID (slot, "Destination=") + destination);
            render::applySetting (processor, TessaranAudioProcessor::modID (slot, "Depth=") + depth);
            // Reached once the four settings have been accepted, which gives the next route in the
            // list a slot of its own even when it names the same source and destination.
            ++slot;
        }
        catch (const render::Failure& f)
        {
            // The design's name goes in front because a caller working through the whole table
            // needs to know which entry the message belongs to. Exceptions of other types are not
            // caught and pass through to the caller.
            return fileName (d) + ": " + f.message;
        }
    }
    // An empty string is the success value, so callers test the result for being empty. A design
    // with no settings also ends here, leaving the processor as it was.
    return {};
}
}
