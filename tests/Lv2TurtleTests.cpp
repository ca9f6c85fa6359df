#include <gtest/gtest.h>

#include "DescriptionFix.h"
#include "PresetDescription.h"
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
    EXPECT_EQ (fixed, manifest ("lv2:Plugin , lv2:ModulatorPlugin", {}));
    EXPECT_EQ (dropNamelessPresets (addPluginClass (fixed, "lv2:ModulatorPlugin")), fixed); // a second run changes nothing

    // Named presets stay, in order, around a dropped one; other typed blocks keep their types.
    const auto mixed = manifest ("lv2:Plugin", { "Bell", "", "Tremolo" });
    auto expected = manifest ("lv2:Plugin", { "Bell", "Tremolo" });
    expected.replace (expected.find ("preset2>\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:tsr> ;\n\trdfs:label \"Tremolo"), 7, "preset3");
    EXPECT_EQ (dropNamelessPresets (mixed), expected);

    // Without blank lines between statements, only the preset goes: not the plug-in before it,
    // nor the named preset after it, whose state holds a '.' in a string, decimals and brackets.
    const std::string plugin = "<urn:tsr>\n\ta lv2:Plugin ;\n\tlv2:binary <libTessaran.so> .\n";
    const std::string nameless = "<urn:tsr:p1> a pset:Preset ; rdfs:label \"\" ;\n\tstate:state [ <urn:tsr:x> 0.5 ] .\n";
    const std::string named = "<urn:tsr:p2>\n\ta pset:Preset ;\n\trdfs:label \"Bell . Tone\" ;\n"
                              "\tstate:state [ <urn:tsr:x> \"a . b\" ; <urn:tsr:y> ( 1.5 [ <urn:z> 2.25 ] ) ] .\n";
    const std::string longLabel = "<urn:tsr:p3> a pset:Preset ;\n\trdfs:label \"\"\"Dry\"\"\" . # a comment .\n";
    EXPECT_EQ (dropNamelessPresets (plugin + nameless + named + longLabel), plugin + named + longLabel);
    EXPECT_EQ (dropNamelessPresets (plugin + named + nameless), plugin + named);

    // An empty mailbox goes; blank lines and a real address stay.
    const std::string maker = "\tdoap:maintainer [\n\t\tfoaf:name \"G\" ;\n\t\tfoaf:mbox <> ;\n\t] ;\n\n\tfoaf:mbox <mailto:a@b.c> ;\n";
    EXPECT_EQ (dropEmptyMailbox (maker), "\tdoap:maintainer [\n\t\tfoaf:name \"G\" ;\n\t] ;\n\n\tfoaf:mbox <mailto:a@b.c> ;\n");

    // In dsp.ttl the class goes on the plug-in, never on a parameter.
    const std::string dsp = "plug:ringMix\n\ta lv2:Parameter ;\n\tlv2:maximum 100 .\n\n<urn:tsr>\n\tui:ui <urn:tsr:UI> ;\n\ta lv2:Plugin ;\n\tdoap:name \"Tessaran\" .\n";
    EXPECT_EQ (addPluginClass (dsp, "lv2:ModulatorPlugin"),
               "plug:ringMix\n\ta lv2:Parameter ;\n\tlv2:maximum 100 .\n\n<urn:tsr>\n\tui:ui <urn:tsr:UI> ;\n\ta lv2:Plugin , lv2:ModulatorPlugin ;\n\tdoap:name \"Tessaran\" .\n");
}

namespace
{
std::string frame (const std::string& xml)
{
    std::string block (8, '\0');
    const auto put = [&] (size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            block[at + (size_t) i] = (char) ((v >> (8 * i)) & 0xff);
    };
    put (0, 0x21324356);
    put (4, (uint32_t) xml.size());
    return block + xml + '\0';
}
}

TEST (Lv2Presets, UrisLabelsAndThePresetMark)
{
    EXPECT_EQ (presetUri ("urn:tsr", "Voice - Robot Grit"), "urn:tsr/preset/voice-robot-grit");
    EXPECT_EQ (presetUri ("urn:tsr", "Motion - Tempo Wobble 1-4"), "urn:tsr/preset/motion-tempo-wobble-1-4");
    EXPECT_EQ (presetUri ("urn:tsr", "Lo-Fi - Sample Hold "), "urn:tsr/preset/lo-fi-sample-hold");
    EXPECT_EQ (turtleString ("a \"b\" \\ c\nd"), "a \\\"b\\\" \\\\ cd");

    // The mark goes on the root, whatever its case and whatever precedes it; the length follows.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    struct Case { std::string xml, expected; };
    const Case cases[] {
        { declaration + "<PARAMETERS zorvStateVersion=\"2\"><PARAM id=\"a\" value=\"1\"/></PARAMETERS>",
          declaration + "<PARAMETERS loadAsPreset=\"1\" zorvStateVersion=\"2\"><PARAM id=\"a\" value=\"1\"/></PARAMETERS>" },
        { "<!-- c --><parameters/>", "<!-- c --><parameters loadAsPreset=\"1\"/>" },
        { "<PARAMETERS>x</PARAMETERS>", "<PARAMETERS loadAsPreset=\"1\">x</PARAMETERS>" },
        // Only the root's own attributes count, however they are spaced and quoted: a child's mark,
        // or the mark's text inside another value, is no mark on the root.
        { "<PARAMETERS><PARAM id=\"a\" loadAsPreset=\"1\"/></PARAMETERS>",
          "<PARAMETERS loadAsPreset=\"1\"><PARAM id=\"a\" loadAsPreset=\"1\"/></PARAMETERS>" },
        { "<PARAMETERS note=\"x loadAsPreset=1\"/>", "<PARAMETERS loadAsPreset=\"1\" note=\"x loadAsPreset=1\"/>" },
        { "<PARAMETERS\tloadAsPreset=\"1\"/>", "<PARAMETERS\tloadAsPreset=\"1\"/>" },
        { "<PARAMETERS\n  a='2'\r\n\tloadAsPreset = '1' >x</PARAMETERS>", "<PARAMETERS\n  a='2'\r\n\tloadAsPreset = '1' >x</PARAMETERS>" },
        // A mark of another value is replaced by the one the plug-in obeys.
        { "<PARAMETERS loadAsPreset=\"0\" a=\"1\"/>", "<PARAMETERS loadAsPreset=\"1\" a=\"1\"/>" },
        { "<PARAMETERS a=\"1\"\nloadAsPreset=\"\">x</PARAMETERS>", "<PARAMETERS loadAsPreset=\"1\" a=\"1\">x</PARAMETERS>" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (markedAsPreset (frame (c.xml)), frame (c.expected)) << c.xml;
        EXPECT_EQ (markedAsPreset (markedAsPreset (frame (c.xml))), frame (c.expected)) << "marked twice: " << c.xml;
    }
    // Blocks the plug-in would not read stay unmarked.
    for (const auto& bad : { std::string(), std::string ("VC2!"), frame ("<OTHER/>"), frame ("<PARAMETERSX/>"),
                             frame ("<PARAMETERS/>").substr (0, 12), std::string ("XXXX") + frame ("<PARAMETERS/>").substr (4),
                             frame ("<PARAMETERS a=1/>"), frame ("<PARAMETERS a=\"1\"b=\"2\"/>"), frame ("<PARAMETERS a=\"1/>"),
                             frame ("<PARAMETERS a/>") })
        EXPECT_EQ (markedAsPreset (bad), "") << bad;
}

TEST (Lv2Presets, ManifestListsTheCurrentSetOnce)
{
    const std::vector<PresetEntry> earlier { { "Voice - Dalek Grit", frame ("<PARAMETERS/>") }, { "Bell - Gamelan", frame ("<PARAMETERS/>") } };
    const std::vector<PresetEntry> now { { "Voice - Robot Grit", frame ("<PARAMETERS/>") }, { "Bell - Gamelan", frame ("<PARAMETERS/>") } };
    const auto base = manifest ("lv2:Plugin , lv2:ModulatorPlugin", {});

    const auto first = withFactoryPresets (base, "urn:tsr", earlier);
    EXPECT_NE (first.find ("<urn:tsr/preset/voice-dalek-grit>\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:tsr> ;\n"
                           "\trdfs:label \"Voice - Dalek Grit\" ;\n\trdfs:seeAlso <presets.ttl> .\n"),
              std::string::npos);
    EXPECT_EQ (withFactoryPresets (first, "urn:tsr", earlier), first); // a second run changes nothing

    // A later set replaces the earlier one: a renamed preset leaves no entry behind, nor does the
    // rest of the manifest change.
    const auto second = withFactoryPresets (first, "urn:tsr", now);
    EXPECT_EQ (second, withFactoryPresets (base, "urn:tsr", now));
    EXPECT_EQ (second.find ("dalek"), std::string::npos);
    const auto statements = base.substr (base.find ("<urn:tsr>"));
    EXPECT_EQ (second.substr (second.find ("<urn:tsr>"), statements.size() - 1), statements.substr (0, statements.size() - 1));
    for (const auto* prefix : { "@prefix lv2:", "@prefix rdfs:", "@prefix pset:" }) // those the entries use, once
        EXPECT_EQ (second.find (prefix), second.rfind (prefix)) << prefix;
    EXPECT_NE (second.find ("@prefix pset:"), std::string::npos);
    size_t count = 0;
    for (auto at = second.find ("a pset:Preset"); at != std::string::npos; at = second.find ("a pset:Preset", at + 1))
        ++count;
    EXPECT_EQ (count, 2u);

    // presets.ttl carries each block, marked, as the wrapper's own state string.
    const auto presets = presetsTurtle ("urn:tsr", now);
    EXPECT_NE (presets.find ("<urn:tsr/preset/bell-gamelan>\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:tsr> ;\n"
                             "\trdfs:label \"Bell - Gamelan\" ;\n\tstate:state [\n\t\t<urn:tsr:StateString> \""),
              std::string::npos);
    // "<PARAMETERS loadAsPreset="1"/>" framed, in the framework's text form of a block.
    EXPECT_NE (presets.find ("\"39.VMjLg3A....OPEjTA0TQTUjTSABauEFYAMGTxU1bkQWOhDiHu3C.\""), std::string::npos);
}
