/*
 * Lists the processor's parameters as a text table and applies "id=value" settings to them.
 * applySetting() looks up the id, turns the text into a plain value, checks it against the
 * parameter's range and only then hands it to the processor, so a refused setting changes nothing.
 * Unknown ids are answered with similar names found by edit distance. The table and the error
 * messages share rangeText(), so both describe a range in the same words.
 */
#include "ParameterSettings.h"

#include "editor/ParameterControls.h"
#include "processor/PluginProcessor.h"

namespace tessaran::render
{
namespace
{
juce::String number (float v)
{
    if (v == std::round (v))
        return juce::String ((int) v);
    // At most three decimals, with zeros trimmed before the point: 0.25 goes from "0.250" to
    // "0.25", and 2.0004 from "2.000" through "2." to "2".
    return juce::String (v, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// Choices and switches are tested first, as their numbers stand for names: choices A, B and C give
// "0 .. 2 (0 A, 1 B, 2 C)". Other parameters show their limits and a unit suffix.
juce::String rangeText (const juce::RangedAudioParameter& p)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        juce::StringArray items;
        for (int i = 0; i < choice->choices.size(); ++i)
            items.add (juce::String (i) + " " + choice->choices[i]);
        return "0 .. " + juce::String (choice->choices.size() - 1) + " (" + items.joinIntoString (", ") + ")";
    }
    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
        return "0 .. 1 (off, on)";
    const auto& range = p.getNormalisableRange();
    return number (range.start) + " .. " + number (range.end) + tessaran::editor::suffixForParam (p.getParameterID());
}

// Counts the insertions, deletions and replacements that turn one text into the other, ignoring
// case. One row of the table is kept and overwritten for each character of a. "gian" and "gain"
// are 2 apart, as a swap counts as two replacements.
int editDistance (const juce::String& a, const juce::String& b)
{
    std::vector<int> row ((size_t) b.length() + 1);
    // Row zero: reaching the first j characters of b from nothing takes j insertions.
    std::iota (row.begin(), row.end(), 0);
    for (int i = 1; i <= a.length(); ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.length(); ++j)
        {
            // The old value is saved before it is overwritten, because the next column needs it as
            // its diagonal.
            const int above = row[(size_t) j];
            const bool same = juce::CharacterFunctions::toLowerCase (a[i - 1]) == juce::CharacterFunctions::toLowerCase (b[j - 1]);
            row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, diagonal + (same ? 0 : 1) });
            diagonal = above;
        }
    }
    return row.back();
}

juce::StringArray closeMatches (TessaranAudioProcessor& processor, const juce::String& id)
{
    std::vector<std::pair<int, juce::String>> scored;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto candidate = ranged->getParameterID();
            int score = editDistance (id, candidate);
            // A part of a name counts as close however much is missing: "freq" is 6 edits from
            // "filterFreq" but scores 2.
            if (candidate.containsIgnoreCase (id) || id.containsIgnoreCase (candidate))
                score = std::min (score, 2);
            // Longer ids may contain more errors: up to 8 characters the limit is 2, at 12 it is
            // 4.
            if (score <= std::max (2, id.length() / 3))
                scored.emplace_back (score, candidate);
        }
    // Stable, so equally close names keep the processor's order; the best six are returned.
    std::stable_sort (scored.begin(), scored.end(), [] (auto& x, auto& y) { return x.first < y.first; });
    juce::StringArray names;
    for (size_t i = 0; i < scored.size() && i < 6; ++i)
        names.add (scored[i].second);
    return names;
}

// The plain value a text means for this parameter: a number, or a choice's name, or on/off.
std::optional<float> plainValue (const juce::RangedAudioParameter& p, const juce::String& text)
{
    const auto t = text.trim();
    char* end = nullptr;
    const double v = std::strtod (t.toRawUTF8(), &end);
    // The whole text must be a number, so "12x" is not taken as 12. Empty text is excluded
    // explicitly, as strtod stops at its end too. "inf" and "nan" parse but are not finite, and go
    // on to the names.
    if (t.isNotEmpty() && end != nullptr && *end == '\0' && std::isfinite (v))
        return (float) v;
    // Numbers were tried first, so a choice whose name is itself a number is selected by its
    // index, not by that name.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase (t))
                return (float) i;
    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
    {
        if (t.equalsIgnoreCase ("on") || t.equalsIgnoreCase ("true"))
            return 1.0f;
        if (t.equalsIgnoreCase ("off") || t.equalsIgnoreCase ("false"))
            return 0.0f;
    }
    return std::nullopt;
}
}

juce::String parameterList (TessaranAudioProcessor& processor)
{
    juce::String out;
    out << juce::String ("ID").paddedRight (' ', 20) << juce::String ("NAME").paddedRight (' ', 28) << "DEFAULT    RANGE\n";
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            // The default is stored on the 0 to 1 scale and converted to the plain units that
            // applySetting() accepts.
            const float def = ranged->convertFrom0to1 (ranged->getDefaultValue());
            out << ranged->getParameterID().paddedRight (' ', 20) << ranged->getName (64).paddedRight (' ', 28)
                << number (def).paddedRight (' ', 11) << rangeText (*ranged) << "\n";
        }
    return out;
}

void applySetting (TessaranAudioProcessor& processor, const juce::String& setting)
{
    // Split at the first "=", so a later one belongs to the value. Without any "=", the whole text
    // is the id and the value is empty, which is refused below as not a number.
    const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = setting.fromFirstOccurrenceOf ("=", false, false);
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
    {
        const auto matches = closeMatches (processor, id);
        throw Failure { usageError, "unknown parameter '" + id + "'"
                                        + (matches.isEmpty() ? juce::String (" (see --list-params)")
                                                             : "; did you mean " + matches.joinIntoString (", ") + "?") };
    }

    const auto value = plainValue (*parameter, text);
    const auto& range = parameter->getNormalisableRange();
    const bool discrete = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr
                       || dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
    // Leaves room for float rounding at the limits: about 0.02 for a range of 20 to 20000, and
    // 0.000001 for ranges of width 1 or less.
    const float tolerance = 1.0e-6f * std::max (1.0f, std::abs (range.end - range.start));
    if (! value)
        throw Failure { usageError, id + "=" + text.trim() + ": not a number; " + id + " takes " + rangeText (*parameter) };
    // Choices and switches need whole numbers as well, so 1.5 is refused even between two valid
    // indices.
    if (*value < range.start - tolerance || *value > range.end + tolerance || (discrete && *value != std::round (*value)))
        throw Failure { usageError, id + "=" + text.trim() + " is outside the range of " + id + ": "
                                        + (discrete ? "a whole number " : juce::String()) + rangeText (*parameter) };

    // Brings a value that passed only through the tolerance back onto the limit.
    processor.setParameterPlain (id, juce::jlimit (range.start, range.end, *value));
}
}
