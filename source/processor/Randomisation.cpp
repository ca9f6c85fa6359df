/*
 * Gives groups of parameters new random values: the effects, LFO and Wander timing, matrix rows,
 * or effects, LFOs and matrix together; it can also reshuffle the routes the matrix already holds.
 * An operation opens a named undo transaction, reads the switches and rows that steer it, then
 * writes one parameter at a time. The effect, timing, assignment and scramble operations skip
 * opening a transaction while batchEditActive is set, which lets a larger operation run them
 * inside its own undo step. Adding, removing or reordering a draw changes the results of the draws
 * after it.
 */
#include "PluginProcessor.h"

// Dice: every draw comes from editRandom in a fixed order, so results repeat from one start of
// the program to the next. Each operation is one undo step.

void TessaranAudioProcessor::setParameterNormalised (const juce::String& parameterID, float normalised)
{
    auto* p = parameters.getParameter (parameterID);
    if (p == nullptr)
        return;
    // Clamped first, then passed through stableNormalised, so the comparison below uses the value
    // that would really be stored.
    const float value = stableNormalised (*p, juce::jlimit (0.0f, 1.0f, normalised));
    // A value that is practically unchanged causes no gesture and no host notification.
    if (std::abs (value - p->getValue()) > 1.0e-7f)
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (value);
        p->endChangeGesture();
        flushParameterTree();
    }
}

void TessaranAudioProcessor::randomiseEffectParameters()
{
    if (! batchEditActive)
        beginNamedTransaction ("Randomise effect parameters");

    auto& r = editRandom;
    // The second number is a span, not an upper end: ringFine with -100 and 200 runs from -100 to
    // just under 100, as nextFloat stays below 1.
    auto plain = [&] (const char* id, float start, float span) { setParameterPlain (id, start + span * r.nextFloat()); };

    // Drawn as a position in the parameter's own range, from 0.18 to just under 0.95, which keeps
    // clear of both ends.
    setParameterNormalised ("ringFrequency", 0.18f + 0.77f * r.nextFloat());
    plain ("ringFine", -100.0f, 200.0f);
    plain ("ringPhase", 0.0f, 360.0f);
    plain ("ringStereoPhase", -180.0f, 360.0f);
    plain ("ringFeedback", -72.0f, 144.0f);
    plain ("ringShape", 0.0f, 100.0f);
    plain ("ringDrive", 0.0f, 3.0f);
    plain ("ringSpread", 0.0f, 100.0f);
    // Width and mix start at 20 and span up to 200 and 100, so a draw never takes either below 20.
    plain ("ringWidth", 20.0f, 180.0f);
    plain ("ringMix", 20.0f, 80.0f);
    // nextInt excludes its bound, so this picks a wave index from 0 to 10.
    setParameterPlain ("ringWave", (float) r.nextInt (11));
    setParameterNormalised ("amFrequency", 0.10f + 0.78f * r.nextFloat());
    plain ("amDepth", 10.0f, 90.0f);
    plain ("amPhase", 0.0f, 360.0f);
    plain ("amStereoPhase", -180.0f, 360.0f);
    plain ("amBias", -85.0f, 170.0f);
    plain ("amShape", 0.0f, 100.0f);
    plain ("amDrive", 0.0f, 3.0f);
    plain ("amSpread", 0.0f, 100.0f);
    plain ("amWidth", 20.0f, 180.0f);
    plain ("amMix", 20.0f, 80.0f);
    setParameterPlain ("amWave", (float) r.nextInt (11));
}

namespace
{
// An unknown ID counts as off.
bool isOn (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr && raw->load() > 0.5f;
}
}

void TessaranAudioProcessor::randomiseTiming (bool lfo, bool includeSyncMode)
{
    const juce::String kind = lfo ? "LFO" : "Wander";
    if (! batchEditActive)
        beginNamedTransaction ("Randomise " + kind + (includeSyncMode ? " timing + mode" : " timing"));

    for (int i = 0; i < (lfo ? numLfos : numWanders); ++i)
    {
        auto id = [&] (const char* suffix) { return lfo ? lfoID (i, suffix) : wanderID (i, suffix); };
        bool synced;
        if (includeSyncMode)
        {
            // The new mode is kept in a local as well, so the choice between Division and Rate
            // below follows it without reading the parameter back.
            synced = ! editRandom.nextBool();
            setParameterPlain (id ("Sync"), synced ? 1.0f : 0.0f);
        }
        else
        {
            synced = isOn (parameters, id ("Sync"));
        }

        // Only the parameter belonging to the mode in force is drawn; the other keeps its value.
        // Division has 16 choices for an LFO and 21 for a Wander.
        if (synced)
            setParameterPlain (id ("Division"), (float) editRandom.nextInt (lfo ? 16 : 21));
        else
            setParameterNormalised (id ("Rate"), editRandom.nextFloat());
    }
}

void TessaranAudioProcessor::randomiseLfoTiming (bool includeSyncMode) { randomiseTiming (true, includeSyncMode); }
void TessaranAudioProcessor::randomiseWanderTiming (bool includeSyncMode) { randomiseTiming (false, includeSyncMode); }

void TessaranAudioProcessor::randomiseLfoShapeAndTiming (int lfoIndex)
{
    // A negative index means all four LFOs, and one above 3 is clamped: 7 is named and treated as
    // LFO 4. The transaction is opened whatever batchEditActive says.
    beginNamedTransaction (lfoIndex < 0 ? juce::String ("Randomise LFO shapes + timing")
                                        : "Randomise LFO " + juce::String (juce::jmin (lfoIndex, 3) + 1));
    const int first = lfoIndex < 0 ? 0 : juce::jmin (lfoIndex, 3);
    const int last = lfoIndex < 0 ? 3 : first;
    for (int i = first; i <= last; ++i)
    {
        setParameterPlain (lfoID (i, "Wave"), (float) editRandom.nextInt (7));
        if (isOn (parameters, lfoID (i, "Sync")))
            setParameterPlain (lfoID (i, "Division"), (float) editRandom.nextInt (16));
        else
            setParameterNormalised (lfoID (i, "Rate"), editRandom.nextFloat());
    }
}

// Takes its index as the LFO version does: negative for all four, above 3 clamped to the last.
// Sync is read but never changed.
void TessaranAudioProcessor::randomiseWanderTimingFor (int wanderIndex)
{
    beginNamedTransaction (wanderIndex < 0 ? juce::String ("Randomise Wander timing")
                                           : "Randomise Wander " + juce::String (juce::jmin (wanderIndex, 3) + 1));
    const int first = wanderIndex < 0 ? 0 : juce::jmin (wanderIndex, 3);
    const int last = wanderIndex < 0 ? 3 : first;
    for (int i = first; i <= last; ++i)
    {
        if (isOn (parameters, wanderID (i, "Sync")))
            setParameterPlain (wanderID (i, "Division"), (float) editRandom.nextInt (21));
        else
            setParameterNormalised (wanderID (i, "Rate"), editRandom.nextFloat());
    }
}

namespace
{
// LFO 1-4 and Wander 1-4, then whichever MIDI or envelope sources the chosen rows already use.
juce::Array<int> candidateSources (juce::AudioProcessorValueTreeState& tree, const juce::Array<int>& rows)
{
    juce::Array<int> sources { 1, 2, 3, 4, 5, 6, 7, 8 };
    for (int row : rows)
    {
        const auto* raw = tree.getRawParameterValue (TessaranAudioProcessor::modID (row, "Source"));
        const int source = raw != nullptr ? (int) raw->load() : 0;
        // Added once however many rows use it, so sources stay equally likely: rows using 3, 10
        // and 10 give nine candidates, with 10 drawn one time in nine.
        if (source >= 9 && source <= 12)
            sources.addIfNotAlreadyThere (source);
    }
    return sources;
}

// Truncates to a whole number; an unknown ID gives 0, which the callers treat as no source or
// destination.
int rawInt (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? (int) raw->load() : 0;
}
}

void TessaranAudioProcessor::randomiseMatrixAssignments()
{
    if (! batchEditActive)
        beginNamedTransaction ("Randomise matrix assignments");

    juce::Array<int> active;
    for (int row = 0; row < numMatrixSlots; ++row)
        if (isOn (parameters, modID (row, "Enabled")) && rawInt (parameters, modID (row, "Source")) > 0
            && rawInt (parameters, modID (row, "Destination")) > 0)
            active.add (row);

    // Collected before any row is rewritten, since the writes below replace the sources it looks
    // at.
    const auto sources = candidateSources (parameters, active);

    juce::Array<int> rows = active;
    // With no row in use, six are picked by shuffling all row numbers and taking the first six, so
    // no row is picked twice.
    if (rows.isEmpty())
    {
        juce::Array<int> order;
        for (int i = 0; i < numMatrixSlots; ++i)
            order.add (i);
        // Each step swaps the last open place with a random one up to and including itself, which
        // makes every order equally likely.
        for (int i = numMatrixSlots; i >= 2; --i)
            order.swap (i - 1, editRandom.nextInt (i));
        for (int i = 0; i < 6; ++i)
            rows.add (order[i]);
    }

    for (int row : rows)
    {
        const int source = sources[editRandom.nextInt (sources.size())];
        // The added 1 skips destination 0, which means unassigned.
        const int destination = editRandom.nextInt (numTargets) + 1;
        // Depth is at least 12 and below 95 in either direction, so a route is never silent: a
        // draw of 0.5 gives 53.5 or -53.5.
        const float magnitude = 12.0f + 83.0f * editRandom.nextFloat();
        const bool positive = editRandom.nextBool();
        setParameterPlain (modID (row, "Source"), (float) source);
        setParameterPlain (modID (row, "Destination"), (float) destination);
        setParameterPlain (modID (row, "Depth"), positive ? magnitude : -magnitude);
        // Switched on last, so a row that was off does not come on with its old route.
        setParameterPlain (modID (row, "Enabled"), 1.0f);
    }
}

void TessaranAudioProcessor::randomiseMatrixContiguous()
{
    beginNamedTransaction ("Randomise matrix (contiguous)");

    // Disabled rows are included too, so a MIDI or envelope source set on one still becomes a
    // candidate.
    juce::Array<int> everyRow;
    for (int row = 0; row < numMatrixSlots; ++row)
        everyRow.add (row);
    const auto sources = candidateSources (parameters, everyRow);

    // The last row to fill, from 0 up, so at least one row gets a route. A draw of 4 fills rows 0
    // to 4 and clears the rest.
    const int last = editRandom.nextInt (numMatrixSlots);
    for (int row = 0; row < numMatrixSlots; ++row)
    {
        if (row > last)
        {
            // Enabled is cleared first, so the row is off before its route is taken apart.
            for (auto* suffix : { "Enabled", "Source", "Destination", "Depth" })
                setParameterPlain (modID (row, suffix), 0.0f);
            continue;
        }
        const int source = sources[editRandom.nextInt (sources.size())];
        const int destination = editRandom.nextInt (numTargets) + 1;
        const float magnitude = 12.0f + 83.0f * editRandom.nextFloat();
        setParameterPlain (modID (row, "Source"), (float) source);
        setParameterPlain (modID (row, "Destination"), (float) destination);
        setParameterPlain (modID (row, "Depth"), editRandom.nextBool() ? magnitude : -magnitude);
        setParameterPlain (modID (row, "Enabled"), 1.0f);
    }
}

void TessaranAudioProcessor::randomiseEffectsOrderLfosAndMatrix()
{
    beginNamedTransaction ("Randomise effects + order + LFOs + matrix");
    // Keeps the effect and matrix calls below inside the transaction just opened. It must be
    // cleared at the end, or later operations would open no undo step of their own.
    batchEditActive = true;
    randomiseEffectParameters();
    setParameterPlain ("effectOrder", editRandom.nextBool() ? 1.0f : 0.0f);
    for (int j = 0; j < numLfos; ++j)
    {
        // Sync is left as the user set it and only decides which timing parameter is drawn.
        const bool synced = isOn (parameters, lfoID (j, "Sync"));
        setParameterPlain (lfoID (j, "Wave"), (float) editRandom.nextInt (7));
        if (synced)
            setParameterPlain (lfoID (j, "Division"), (float) editRandom.nextInt (16));
        else
            setParameterNormalised (lfoID (j, "Rate"), editRandom.nextFloat());
        setParameterPlain (lfoID (j, "Phase"), editRandom.nextFloat() * 360.0f);
        // Held below 0.65 of the range, so the longest part of the fade control is never reached.
        setParameterNormalised (lfoID (j, "Fade"), editRandom.nextFloat() * 0.65f);
        // Centred on zero, from -65 to just under 65: a draw of 0.25 gives -32.5.
        setParameterPlain (lfoID (j, "Offset"), editRandom.nextFloat() * 130.0f - 65.0f);
        setParameterPlain (lfoID (j, "Retrigger"), editRandom.nextBool() ? 1.0f : 0.0f);
    }
    randomiseMatrixAssignments();
    batchEditActive = false;
}

void TessaranAudioProcessor::scrambleMatrixRoutes()
{
    if (! batchEditActive)
        beginNamedTransaction ("Scramble matrix routes");

    // Parallel lists: entry i of each belongs to rows[i] until the shuffles. Everything is copied
    // out before the first write, so no value is lost when rows are overwritten.
    juce::Array<int> rows, sources, destinations;
    juce::Array<float> depths;
    for (int r = 0; r < numMatrixSlots; ++r)
        if (isOn (parameters, modID (r, "Enabled")) && parameters.getRawParameterValue (modID (r, "Source"))->load() > 0.0f
            && rawInt (parameters, modID (r, "Destination")) > 0)
        {
            rows.add (r);
            sources.add (rawInt (parameters, modID (r, "Source")));
            destinations.add (rawInt (parameters, modID (r, "Destination")));
            depths.add (parameters.getRawParameterValue (modID (r, "Depth"))->load());
        }
    // A single route has nothing to trade with.
    if (rows.size() < 2)
        return;

    auto shuffle = [this] (auto& list)
    {
        for (int k = list.size(); k >= 2; --k)
            list.swap (k - 1, editRandom.nextInt (k));
    };
    // Shuffled separately, so values are recombined but none is invented: routes 1 to 4 at 30 and
    // 3 to 7 at -50 can become 3 to 4 at 30 and 1 to 7 at -50. The same rows stay in use.
    shuffle (sources);
    shuffle (destinations);
    shuffle (depths);
    for (int i = 0; i < rows.size(); ++i)
    {
        setParameterPlain (modID (rows[i], "Source"), (float) sources[i]);
        setParameterPlain (modID (rows[i], "Destination"), (float) destinations[i]);
        setParameterPlain (modID (rows[i], "Depth"), depths[i]);
    }
}
