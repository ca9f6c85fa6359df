#include "TestHelpers.h"

#include <cstring>

using P = TessaranAudioProcessor;
using namespace testing_support;

namespace
{
juce::MemoryBlock save (P& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Frames XML text by hand: magic "VC2!", little-endian length, the text, a zero byte.
juce::MemoryBlock frame (const std::string& xml, int declaredLength = -1)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = (uint32_t) (declaredLength >= 0 ? declaredLength : (int) xml.size());
    const unsigned char le[4] = { (unsigned char) length, (unsigned char) (length >> 8), (unsigned char) (length >> 16), (unsigned char) (length >> 24) };
    block.append (le, 4);
    block.append (xml.data(), xml.size());
    block.append ("", 1);
    return block;
}

void load (P& p, const juce::MemoryBlock& block) { p.setStateInformation (block.getData(), (int) block.getSize()); }

std::vector<float> allValues (P& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

std::vector<uint64_t> allWords (P& p)
{
    std::vector<uint64_t> w;
    for (auto& word : p.midiCcSlotWords)
        w.push_back (word.load());
    return w;
}
}

TEST (State, ByteFramingAndRoundTrip)
{
    P a;
    setPlain (a, "ringFrequency", 1234.5f);
    setPlain (a, "lfo3Division", 9.0f);
    setPlain (a, "mod7Depth", -42.3f);
    a.setMidiCcSlot (4, { 20, 3, 2, true, false });
    const auto block = save (a);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const uint32_t length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    EXPECT_EQ (block.getSize(), 8u + length + 1u);
    EXPECT_EQ (bytes[8 + length], 0);
    const std::string xml (reinterpret_cast<const char*> (bytes + 8), length);
    EXPECT_EQ (xml.rfind ("<?xml", 0), 0u);
    EXPECT_NE (xml.find ("zorvStateVersion=\"2\""), std::string::npos);
    EXPECT_NE (xml.find ("<MidiCcSlot index=\"4\" cc=\"20\" channel=\"3\" invert=\"1\" pickup=\"0\" targetId=\"ringPhase\""), std::string::npos) << xml;

    P b;
    load (b, block);
    EXPECT_EQ (allValues (a), allValues (b));
    EXPECT_EQ (allWords (a), allWords (b));
    EXPECT_EQ (save (b), block); // identical bytes on a second save
}

TEST (State, FreshRoundTripKeepsDefaultsAndNoMappings)
{
    P a, b;
    load (b, save (a));
    P fresh;
    EXPECT_EQ (allValues (b), allValues (fresh));
    for (auto w : allWords (b))
        EXPECT_EQ (w, ZorvMidiCc::emptyWord);
}

TEST (State, HandBuiltBlocksLoadWithCaseInsensitiveRootAndLegacyMigration)
{
    struct Case { std::string root, versionAttribute; float expectedLimiter; };
    const Case cases[] = { { "PARAMETERS", " zorvStateVersion=\"2\"", 4.0f }, { "parameters", " zorvStateVersion=\"2\"", 4.0f },
                           { "PARAMETERS", "", 1.0f }, { "Parameters", " zorvStateVersion=\"1\"", 1.0f },
                           { "PARAMETERS", " zorvStateVersion=\"7\"", 4.0f }, { "PARAMETERS", " zorvStateVersion=\"abc\"", 1.0f } };
    for (const auto& c : cases)
    {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + c.root + c.versionAttribute
                                + " uiWidth=\"1300\" uiHeight=\"700\" uiSizeVersion=\"3\">"
                                  "<PARAM id=\"ringFrequency\" value=\"1000.0\"/><PARAM id=\"limiterMode\" value=\"4\"/>"
                                  "<PARAM id=\"noSuchParameter\" value=\"3\"/><Extra keep=\"yes\"/></" + c.root + ">";
        P p;
        setPlain (p, "amDepth", 20.0f); // not in the block: keeps its value
        load (p, frame (xml));
        EXPECT_NEAR (getPlain (p, "ringFrequency"), 1000.0f, 1.0e-3f) << c.root << c.versionAttribute;
        EXPECT_EQ (getPlain (p, "limiterMode"), c.expectedLimiter) << c.root << c.versionAttribute;
        EXPECT_NEAR (getPlain (p, "amDepth"), 20.0f, 1.0e-4f);
        EXPECT_FALSE (p.undoManager.canUndo());
        EXPECT_FALSE (p.undoManager.canRedo());
        EXPECT_TRUE (p.dspResetPending.load());

        // Carried through: editor size keys, unknown children; saved as version 2.
        const auto again = save (p);
        const std::string text (static_cast<const char*> (again.getData()) + 8, again.getSize() - 9);
        EXPECT_NE (text.find ("uiWidth=\"1300\""), std::string::npos);
        EXPECT_NE (text.find ("<Extra keep=\"yes\"/>"), std::string::npos);
        EXPECT_NE (text.find ("zorvStateVersion=\"2\""), std::string::npos);
        EXPECT_NE (text.find ("<PARAMETERS"), std::string::npos);
    }
}

TEST (State, SavedBlockAlwaysSaysVersionTwo)
{
    P p;
    p.parameters.state.setProperty ("zorvStateVersion", 9, nullptr);
    const auto block = save (p);
    const std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    EXPECT_NE (text.find ("zorvStateVersion=\"2\""), std::string::npos);
    EXPECT_EQ ((int) p.parameters.state.getProperty ("zorvStateVersion"), 9); // the live tree is not touched
}

TEST (State, DamagedBlocksChangeNothing)
{
    P reference;
    const auto good = save (reference);
    std::string goodXml (static_cast<const char*> (good.getData()) + 8, good.getSize() - 9);
    auto replaced = [&] (const std::string& from, const std::string& to)
    {
        auto s = goodXml;
        const auto at = s.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        return s.replace (at, from.size(), to);
    };

    struct Case { const char* name; juce::MemoryBlock block; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", juce::MemoryBlock() });
    cases.push_back ({ "four bytes", juce::MemoryBlock ("\x01\x02\x03\x04", 4) });
    cases.push_back ({ "wrong magic", [&] { auto b = good; static_cast<char*> (b.getData())[0] = 'X'; return b; }() });
    cases.push_back ({ "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) });
    cases.push_back ({ "length beyond data", frame (goodXml.substr (0, goodXml.size() / 3), (int) goodXml.size()) });
    cases.push_back ({ "invalid xml", frame ("<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"ringMix\" value=\"5\" <<") });
    cases.push_back ({ "not xml", frame ("ringMix = 5") });
    cases.push_back ({ "foreign root", frame ("<?xml version=\"1.0\"?><SETTINGS><PARAM id=\"ringMix\" value=\"5\"/></SETTINGS>") });
    cases.push_back ({ "huge value", frame (replaced ("id=\"ringMix\" value=\"100.0\"", "id=\"ringMix\" value=\"1e300\"")) });
    cases.push_back ({ "infinite value", frame (replaced ("id=\"ringMix\" value=\"100.0\"", "id=\"ringMix\" value=\"inf\"")) });
    cases.push_back ({ "non-numeric value", frame (replaced ("id=\"ringMix\" value=\"100.0\"", "id=\"ringMix\" value=\"loud\"")) });
    cases.push_back ({ "missing value", frame (replaced ("id=\"ringMix\" value=\"100.0\"", "id=\"ringMix\"")) });
    cases.push_back ({ "non-numeric slot", frame (replaced ("</PARAMETERS>", "<MidiCcMappings><MidiCcSlot index=\"x\" cc=\"3\" targetId=\"ringMix\"/></MidiCcMappings></PARAMETERS>")) });
    cases.push_back ({ "zero length", frame ("", 0) });
    cases.push_back ({ "self-referring entity", frame ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY a \"&a;&a;\">]>"
                                                     "<PARAMETERS><PARAM id=\"ringMix\" value=\"5\"/>&a;</PARAMETERS>") });
    cases.push_back ({ "processing instruction before text", frame ("<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"ringMix\" value=\"5\"/>"
                                                                  "<?x y?>text</PARAMETERS>") });
    cases.push_back ({ "broken utf-8", frame ("<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"ringMix\" v\xdb\xdb\xdb") });

    for (const auto& c : cases)
    {
        P p;
        setPlain (p, "ringMix", 37.0f);
        p.undoManager.beginNewTransaction ("Edit");
        p.setParameterPlain ("amDepth", 12.0f);
        p.setMidiCcSlot (2, { 11, 0, 5, false, true });
        p.dspResetPending = false;
        const auto values = allValues (p);
        const auto words = allWords (p);
        load (p, c.block);
        EXPECT_EQ (allValues (p), values) << c.name;
        EXPECT_EQ (allWords (p), words) << c.name;
        EXPECT_TRUE (p.undoManager.canUndo()) << c.name;
        EXPECT_EQ (p.undoManager.getUndoDescription(), "Edit") << c.name;
        EXPECT_FALSE (p.dspResetPending.load()) << c.name;
    }
}

TEST (State, MappingForSlotFiveOnAnyChannel)
{
    const std::string xml = "<?xml version=\"1.0\"?><PARAMETERS zorvStateVersion=\"2\"><MidiCcMappings>"
                            "<MidiCcSlot index=\"5\" cc=\"20\" channel=\"0\" invert=\"0\" pickup=\"0\" targetId=\"amWave\"/>"
                            "<MidiCcSlot index=\"9\" cc=\"21\" targetId=\"lfo1Rate\"/>"
                            "</MidiCcMappings></PARAMETERS>";
    P p;
    load (p, frame (xml));
    const auto slot = p.getMidiCcSlot (5);
    EXPECT_EQ (slot.cc, 20);
    EXPECT_EQ (slot.channel, 0);
    EXPECT_EQ (slot.targetIndex, 23);
    EXPECT_EQ (p.getMidiCcSlot (9).cc, -1); // not a learnable target: never reacts
    p.prepareToPlay (48000.0, 64);
    for (int channel : { 1, 9, 16 })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 20, channel * 6), 0);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        p.processBlock (buffer, midi);
        EXPECT_EQ (getPlain (p, "amWave"), std::round (channel * 6 / 127.0f * 10.0f)) << channel;
    }
}
