/*
 * Checks the text fixes applied to LV2 Turtle descriptions: scale point values, the plug-in class,
 * presets without a name and empty mailbox entries. Small builders write both input and expected
 * text, and whole strings are compared, so a stray tab or line break fails a test. The scale point
 * fix and the manifest fixes are also run on their own output, which must not change again.
 */
#include <gtest/gtest.h>

#include "DescriptionFix.h"
#include "ScalePointFix.h"

using namespace tessaran::lv2;

namespace
{
std::string block (const std::string& name, double max, std::initializer_list<std::pair<const char*, const char*>> points, bool toggled = false)
{
    // Tabs and line breaks are part of the test data, because the expected text is built here as
    // well and compared exactly.
    std::string s = "plug:" + name + "\n\ta lv2:Parameter ;\n\trdfs:label \"" + name + "\" ;\n\trdfs:range atom:Float ;\n"
                    "\tlv2:default 0 ;\n\tlv2:minimum 0 ;\n\tlv2:maximum " + std::to_string ((int) max) + "\t ;\n"
                    "\tlv2:portProperty lv2:enumeration " + (toggled ? ", lv2:toggled " : "") + ";\n\tlv2:scalePoint ";
    bool first = true;
    for (const auto& [label, value] : points)
    {
        s += std::string (first ? "" : ", ") + "[\n\t\trdfs:label \"" + label + "\" ;\n\t\trdf:value " + value + " ;\n\t]";
        first = false;
    }
    return s + " .\n\n";
}
}

TEST (Lv2ScalePoints, NormalisedValuesBecomePlainIndices)
{
    const auto three = block ("mode", 2, { { "A", "0" }, { "B", "0.5" }, { "C", "1" } });
    // Each fraction times the maximum of 5 gives the index: 0.2 becomes 1 and 0.8 becomes 4.
    const auto limiter = block ("limiterMode", 5, { { "Limiter Off", "0" }, { "Transparent", "0.2" }, { "Punch", "0.4" },
                                                    { "Soft Clip", "0.6" }, { "Hard Clip", "0.8" }, { "Saturate", "1" } });
    const auto waves = block ("ringWave", 10, { { "Sine", "0" }, { "Triangle", "0.1" }, { "Smooth Random", "1" } });
    const auto toggle = block ("lfo1Sync", 1, { { "Off", "0" }, { "On", "1" } }, true);
    const auto two = block ("effectOrder", 1, { { "Ring > AM", "0" }, { "AM > Ring", "1" } });
    // A continuous parameter without scale points, which must pass through untouched.
    const std::string plain = "plug:ringMix\n\ta lv2:Parameter ;\n\tlv2:minimum 0 ;\n\tlv2:maximum 100 .\n\n";

    const auto input = "@prefix x: <y> .\n\n" + three + limiter + waves + toggle + two + plain;
    const auto fixed = fixScalePoints (input);

    const auto expected = "@prefix x: <y> .\n\n"
        + block ("mode", 2, { { "A", "0" }, { "B", "1" }, { "C", "2" } })
        + block ("limiterMode", 5, { { "Limiter Off", "0" }, { "Transparent", "1" }, { "Punch", "2" },
                                     { "Soft Clip", "3" }, { "Hard Clip", "4" }, { "Saturate", "5" } })
        + block ("ringWave", 10, { { "Sine", "0" }, { "Triangle", "1" }, { "Smooth Random", "10" } })
        + toggle + two + plain;
    EXPECT_EQ (fixed, expected);
    // The limiter's 5 is already a plain value here; scaling it again by the maximum would give
    // 25.
    EXPECT_EQ (fixScalePoints (fixed), fixed); // a second run changes nothing
}

namespace
{
// The shape of the framework's manifest.ttl: the plug-in, its editor, one preset per program.
std::string manifest (const std::string& pluginTypes, std::initializer_list<const char*> presetLabels)
{
    std::string s = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n\n<urn:tsr>\n\ta " + pluginTypes
                    + " ;\n\tlv2:binary <libTessaran.so> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
                      "<urn:tsr:UI>\n\ta ui:X11UI ;\n\tlv2:binary <libTessaran.so> ;\n\trdfs:seeAlso <ui.ttl> .\n\n";
    // Presets are numbered from 1 by their place in the list, so leaving a label out renumbers
    // those after it.
    int index = 0;
    for (const auto* label : presetLabels)
        s += "<urn:tsr:preset" + std::to_string (++index) + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:tsr> ;\n"
             "\trdfs:label \"" + label + "\" ;\n\tstate:state [ <urn:tsr:Program> \"0\"^^xsd:int ; ] .\n\n";
    return s;
}
}

TEST (Lv2Manifest, PluginGetsTheModulatorClassAndNamelessPresetsGo)
{
    const auto plain = manifest ("lv2:Plugin", { "" });
    const auto fixed = dropNamelessPresets (addPluginClass (plain, "lv2:ModulatorPlugin"));
    // The new class joins the existing type after a comma, and the editor's own type line stays as
    // it was. With no labels, the expected manifest has no preset blocks at all.
    EXPECT_EQ (fixed, manifest ("lv2:Plugin , lv2:ModulatorPlugin", {}));
    EXPECT_EQ (dropNamelessPresets (addPluginClass (fixed, "lv2:ModulatorPlugin")), fixed); // a second run changes nothing

    // Named presets stay, in order, around a dropped one; other typed blocks keep their types.
    const auto mixed = manifest ("lv2:Plugin", { "Bell", "", "Tremolo" });
    auto expected = manifest ("lv2:Plugin", { "Bell", "Tremolo" });
    // Built from two labels, the expected text calls Tremolo preset2, but the fix keeps the number
    // it had as third of three. The search text runs on to the label to be sure of the right
    // block; only its first 7 characters, the word preset2, are replaced.
    expected.replace (expected.find ("preset2>\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:tsr> ;\n\trdfs:label \"Tremolo"), 7, "preset3");
    EXPECT_EQ (dropNamelessPresets (mixed), expected);

    // An empty mailbox goes; blank lines and a real address stay.
    const std::string maker = "\tdoap:maintainer [\n\t\tfoaf:name \"G\" ;\n\t\tfoaf:mbox <> ;\n\t] ;\n\n\tfoaf:mbox <mailto:a@b.c> ;\n";
    // The whole line goes, including its line break, so no gap is left inside the brackets.
    EXPECT_EQ (dropEmptyMailbox (maker), "\tdoap:maintainer [\n\t\tfoaf:name \"G\" ;\n\t] ;\n\n\tfoaf:mbox <mailto:a@b.c> ;\n");

    // In dsp.ttl the class goes on the plug-in, never on a parameter.
    const std::string dsp = "plug:ringMix\n\ta lv2:Parameter ;\n\tlv2:maximum 100 .\n\n<urn:tsr>\n\tui:ui <urn:tsr:UI> ;\n\ta lv2:Plugin ;\n\tdoap:name \"Tessaran\" .\n";
    // Here the type line is not the first one under the plug-in's subject, since ui:ui comes
    // before it, so the class must be placed by the type and not by position.
    EXPECT_EQ (addPluginClass (dsp, "lv2:ModulatorPlugin"),
               "plug:ringMix\n\ta lv2:Parameter ;\n\tlv2:maximum 100 .\n\n<urn:tsr>\n\tui:ui <urn:tsr:UI> ;\n\ta lv2:Plugin , lv2:ModulatorPlugin ;\n\tdoap:name \"Tessaran\" .\n");
}
