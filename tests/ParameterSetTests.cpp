/*
 * Pins the parameter layout that hosts, saved states and modulation routing see: order,
 * identifiers, display names, ranges, defaults and choice lists. Each test that reads live
 * parameters builds its own fresh processor, so no test depends on values another one changed.
 * Parameters are reached by index where order matters and by identifier elsewhere, with the
 * processor's static helpers building the numbered identifiers.
 */
#include "TestHelpers.h"

using P = TessaranAudioProcessor;

TEST (ParameterSet, HasAll195InRegistrationOrder)
{
    P p;
    const auto& params = p.getParameters();
    // Fatal on purpose: the lookups below index up to 194 and would run past the end of a shorter
    // list.
    ASSERT_EQ (params.size(), 195);

    // The list holds the base parameter type, which has no identifier, hence the cast.
    auto idAt = [&] (int i) { return dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID(); };
    EXPECT_EQ (idAt (0), "ringFrequency");
    EXPECT_EQ (idAt (21), "masterOutput");
    EXPECT_EQ (idAt (22), "ringWave");
    EXPECT_EQ (idAt (25), "frequencyDisplay");
    // Each LFO takes nine entries, so lfo2 starts at 26 + 9 = 35, and four of them end just before
    // wander1Rate at 26 + 36 = 62.
    EXPECT_EQ (idAt (26), "lfo1Wave");
    EXPECT_EQ (idAt (34), "lfo1Offset");
    EXPECT_EQ (idAt (35), "lfo2Wave");
    EXPECT_EQ (idAt (62), "wander1Rate");
    EXPECT_EQ (idAt (64), "wander1Division");
    EXPECT_EQ (idAt (98), "mod1Enabled");
    // The 24 modulation slots have four entries each: the last ends at 98 + 24 * 4 - 1 = 193.
    EXPECT_EQ (idAt (193), "mod24Depth");
    EXPECT_EQ (idAt (194), "limiterMode");

    // Every parameter has version hint 1 and the expected display name pattern.
    EXPECT_EQ (params[0]->getName (100), "Ring Carrier Frequency");
    EXPECT_EQ (params[33]->getName (100), "LFO 1 Fade In");
    // Index 64 has the identifier wander1Division but is shown as a period, so names can't be
    // derived from identifiers.
    EXPECT_EQ (params[64]->getName (100), "Wander 1 Period");
    EXPECT_EQ (params[99]->getName (100), "Mod 1 Source");
    EXPECT_EQ (params[194]->getName (100), "Output Limiter");
    for (auto* param : params)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (param)->getVersionHint(), 1);
}

TEST (ParameterSet, SkewedRangesPutTheirCentreAtMidTravel)
{
    P p;
    struct Case { const char* id; float centre; };
    const Case cases[] = { { "ringFrequency", 440.0f }, { "amFrequency", 5.0f }, { "lfo2Rate", 0.5f },
                           { "lfo4Fade", 1.0f }, { "wander3Rate", 0.08f } };
    for (const auto& c : cases)
    {
        auto* param = p.parameters.getParameter (c.id);
        // The tolerance scales with the centre: 0.088 around 440, but 0.000016 around 0.08.
        EXPECT_NEAR (param->convertFrom0to1 (0.5f), c.centre, c.centre * 2.0e-4f) << c.id;
    }
}

TEST (ParameterSet, DefaultsOfAFreshProcessor)
{
    P p;
    using testing_support::getPlain;
    // Choice parameters are listed by the index of their entry, so limiterMode 1 is the second
    // choice.
    const std::pair<const char*, float> expected[] = {
        { "ringFrequency", 440.0f }, { "ringWidth", 100.0f }, { "ringMix", 100.0f }, { "amFrequency", 5.0f },
        { "amDepth", 100.0f }, { "masterMix", 100.0f }, { "masterOutput", 0.0f }, { "effectOrder", 0.0f },
        { "limiterMode", 1.0f }, { "lfo1Rate", 0.5f }, { "lfo1Division", 4.0f }, { "wander1Rate", 0.08f },
        { "wander1Division", 15.0f }, { "wander1Feel", 50.0f }, { "wander1Smooth", 80.0f }, { "wander1Range", 100.0f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (getPlain (p, id), value, 1.0e-4f) << id;

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (getPlain (p, P::lfoID (i, "Sync")), 1.0f);
        EXPECT_EQ (getPlain (p, P::lfoID (i, "Unipolar")), 1.0f);
        EXPECT_EQ (getPlain (p, P::lfoID (i, "Retrigger")), 1.0f);
        // Sync is where the two kinds of modulator differ: on for an LFO, off for a wander.
        EXPECT_EQ (getPlain (p, P::wanderID (i, "Sync")), 0.0f);
        EXPECT_EQ (getPlain (p, P::wanderID (i, "Unipolar")), 1.0f);
        EXPECT_EQ (getPlain (p, P::wanderID (i, "Retrigger")), 1.0f);
    }
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ (getPlain (p, P::modID (i, "Enabled")), 0.0f);
        EXPECT_EQ (getPlain (p, P::modID (i, "Source")), 0.0f);
        EXPECT_EQ (getPlain (p, P::modID (i, "Destination")), 0.0f);
    }
}

TEST (ParameterSet, ChoiceListsKeepTheirOwnOrder)
{
    P p;
    auto* ringWave = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("ringWave"));
    auto* lfoWave = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("lfo1Wave"));
    auto* limiter = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("limiterMode"));
    auto* dest = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("mod3Destination"));
    ASSERT_TRUE (ringWave && lfoWave && limiter && dest);
    EXPECT_EQ (ringWave->choices.size(), 11);
    // Index 3 means Square here and Saw Down in the LFO list, so a stored index can't be moved
    // between the two.
    EXPECT_EQ (ringWave->choices[3], "Square");
    EXPECT_EQ (lfoWave->choices[3], "Saw Down");
    EXPECT_EQ (limiter->choices[5], "Saturate");
    EXPECT_EQ (dest->choices.size(), 23);
    // Destinations sit one above the parameter index: ringFrequency is parameter 0 and entry 1,
    // masterOutput is 21 and 22.
    EXPECT_EQ (dest->choices[1], "Ring Frequency");
    EXPECT_EQ (dest->choices[22], "Master Output");
    EXPECT_EQ (P::wanderPeriodNames().size(), 21);
    EXPECT_EQ (P::lfoDivisionNames().size(), 16);
}

TEST (ParameterSet, IdentifierHelpersAndTables)
{
    EXPECT_EQ (P::lfoID (3, "Fade"), "lfo4Fade");
    EXPECT_EQ (P::lfoID (0, "Wave"), "lfo1Wave");
    EXPECT_EQ (P::wanderID (0, "Division"), "wander1Division");
    // Slots count from zero in code and from one in identifiers, without zero padding.
    EXPECT_EQ (P::modID (9, "Source"), "mod10Source");
    EXPECT_EQ (P::modID (23, "Depth"), "mod24Depth");

    const auto learnable = P::midiLearnableParameterIDs();
    // The 22 modulation targets come first, in table order, followed by the two wave choices.
    ASSERT_EQ (learnable.size(), 24);
    for (int k = 0; k < 22; ++k)
        EXPECT_EQ (learnable[k], P::targetIDs[(size_t) k]);
    EXPECT_EQ (learnable[22], "ringWave");
    EXPECT_EQ (learnable[23], "amWave");
    EXPECT_STREQ (P::targetIDs[10], "amFrequency");
}
