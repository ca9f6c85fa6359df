/*
 * Checks that fixScalePoints turns scale point values in LV2 Turtle text from fractions of the
 * range into plain values, and leaves other text alone. The same block helper writes the input and
 * the expected output, so the two differ only in the rdf:value numbers. Results are compared as
 * whole strings, so layout counts too.
 */
#include <gtest/gtest.h>

#include "ScalePointFix.h"

using tessaran::lv2::fixScalePoints;

namespace
{
std::string block (const std::string& name, double max, std::initializer_list<std::pair<const char*, const char*>> points, bool toggled = false)
{
    // The minimum is fixed at 0, so the plain value is the fraction times max: 0.5 with max 2
    // gives 1.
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
    const auto limiter = block ("limiterMode", 5, { { "Limiter Off", "0" }, { "Transparent", "0.2" }, { "Punch", "0.4" },
                                                    { "Soft Clip", "0.6" }, { "Hard Clip", "0.8" }, { "Saturate", "1" } });
    // Only three of the eleven values are listed, so counting positions would go wrong: Smooth
    // Random is third but must become 10, from 1 times 10.
    const auto waves = block ("ringWave", 10, { { "Sine", "0" }, { "Triangle", "0.1" }, { "Smooth Random", "1" } });
    // With a maximum of 1 the fraction and the plain value are the same, so these two blocks must
    // come back unchanged.
    const auto toggle = block ("lfo1Sync", 1, { { "Off", "0" }, { "On", "1" } }, true);
    const auto two = block ("effectOrder", 1, { { "Ring > AM", "0" }, { "AM > Ring", "1" } });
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
    EXPECT_EQ (fixScalePoints (fixed), fixed); // a second run changes nothing
}
