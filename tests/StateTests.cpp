#include "TestHelpers.h"

#include "processor/PresetStorage.h"
#include "processor/StateXmlLimits.h"

#include <cmath>
#include <cstring>
#include <limits>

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

// A sound, a mapping and an undo step of its own, none of which a refused block may touch.
void prepareEditedState (P& p)
{
    setPlain (p, "ringMix", 37.0f);
    p.undoManager.beginNewTransaction ("Edit");
    p.setParameterPlain ("amDepth", 12.0f);
    p.setMidiCcSlot (2, { 11, 0, 5, false, true });
    p.dspResetPending = false;
}

void expectLoadChangesNothing (P& p, const juce::MemoryBlock& block, const std::string& name)
{
    const auto values = allValues (p);
    const auto words = allWords (p);
    load (p, block);
    EXPECT_EQ (allValues (p), values) << name;
    EXPECT_EQ (allWords (p), words) << name;
    EXPECT_TRUE (p.undoManager.canUndo()) << name;
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Edit") << name;
    EXPECT_FALSE (p.dspResetPending.load()) << name;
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

    struct Case { std::string name; juce::MemoryBlock block; };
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
    // The parameter tree takes a value from the last child naming the parameter, whatever its tag.
    for (const auto* value : { "nan", "-inf", "1e300", "loud" })
        cases.push_back ({ std::string ("other tag, value ") + value,
                           frame (replaced ("</PARAMETERS>", std::string ("<Other id=\"masterOutput\" value=\"") + value + "\"/></PARAMETERS>")) });
    cases.push_back ({ "other tag without value", frame (replaced ("</PARAMETERS>", "<Other id=\"ringMix\"/></PARAMETERS>")) });
    cases.push_back ({ "zero length", frame ("", 0) });
    cases.push_back ({ "self-referring entity", frame ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY a \"&a;&a;\">]>"
                                                     "<PARAMETERS><PARAM id=\"ringMix\" value=\"5\"/>&a;</PARAMETERS>") });
    cases.push_back ({ "processing instruction before text", frame ("<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"ringMix\" value=\"5\"/>"
                                                                  "<?x y?>text</PARAMETERS>") });
    cases.push_back ({ "broken utf-8", frame ("<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"ringMix\" v\xdb\xdb\xdb") });

    for (const auto& c : cases)
    {
        P p;
        prepareEditedState (p);
        expectLoadChangesNothing (p, c.block, c.name);
    }
}

TEST (State, DeepOrOverNamedXmlIsRefusedBeforeParsingOnASmallStack)
{
    using tessaran::state::maxXmlDepth;
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS zorvStateVersion=\"2\">";
    const std::string param = "<PARAM id=\"ringMix\" value=\"5\"/>";
    // levels elements below the root, each opened with `open`; closed again when `closed` is set.
    const auto nested = [&] (int levels, bool closed, const std::string& open = "<a>")
    {
        std::string xml = head + param;
        for (int i = 0; i < levels; ++i)
            xml += open;
        if (closed)
        {
            for (int i = 0; i < levels; ++i)
                xml += "</a>";
            xml += "</PARAMETERS>";
        }
        return frame (xml);
    };

    struct Case { std::string name; juce::MemoryBlock block; };
    std::vector<Case> cases;
    for (int depth : { maxXmlDepth + 1, 1000, 5000, 30000, 100000 })
        for (bool closed : { true, false })
            cases.push_back ({ "depth " + std::to_string (depth) + (closed ? " closed" : " unclosed"), nested (depth - 1, closed) });
    // Nesting the framework's reader would still do after text a simpler scan would take for a value
    // or a comment: each must be counted (or refused) all the same.
    cases.push_back ({ "space before the names", nested (100000, true, "< a>") });
    cases.push_back ({ "stray quote", nested (100000, true, "<a \">") });
    cases.push_back ({ "comment opener in a value", nested (100000, true, "<a v=\"<!--\">") });
    cases.push_back ({ "unknown entity in a value", nested (100000, true, "<a v=\"&z \">") });
    cases.push_back ({ "attribute without a value", nested (100000, true, "<a v>") });
    // Distinct names, each one kept by the framework for good: too many of them take time growing
    // with the square of their number.
    {
        std::string xml = head;
        for (int i = 1000000; xml.size() < 1000000; --i)
            xml += "<n" + std::to_string (i) + "/>";
        cases.push_back ({ "a megabyte of distinct names", frame (xml + "</PARAMETERS>") });
    }
    {
        std::string xml = head;
        for (int i = 0; i < tessaran::state::maxXmlNames; ++i)
            xml += "<x/>";
        cases.push_back ({ "names beyond the limit", frame (xml + "</PARAMETERS>") });
    }
    // Character references in attribute values: the reader copies the value read so far for each
    // one, so their number times the value's length is bounded over the block.
    const auto references = [&] (const std::vector<size_t>& counts)
    {
        std::string xml = head + param;
        for (const auto count : counts)
        {
            xml += "<c v=\"";
            for (size_t i = 0; i < count; ++i)
                xml += "&amp;";
            xml += "\"/>";
        }
        return frame (xml + "</PARAMETERS>");
    };
    const auto atBudget = (size_t) std::sqrt ((double) tessaran::state::maxXmlReferenceWork);
    for (const auto count : { atBudget + 1, (size_t) 100000, (size_t) (4 << 20) / 5 })
        cases.push_back ({ std::to_string (count) + " references in one value", references ({ count }) });
    cases.push_back ({ "references over two values", references ({ atBudget * 3 / 4, atBudget * 3 / 4 }) });

    P p;
    prepareEditedState (p);
    runOnSmallStack ([&]
    {
        for (const auto& c : cases)
            expectLoadChangesNothing (p, c.block, c.name);
    });

    // At the limit a block still loads, its unknown nesting carried through a save.
    runOnSmallStack ([&]
    {
        P q;
        load (q, nested (maxXmlDepth - 1, true));
        EXPECT_NEAR (getPlain (q, "ringMix"), 5.0f, 1.0e-4f);
        const auto again = save (q);
        const std::string text (static_cast<const char*> (again.getData()) + 8, again.getSize() - 9);
        EXPECT_NE (text.find ("<a><a><a>"), std::string::npos);
        P r;
        load (r, again);
        EXPECT_NEAR (getPlain (r, "ringMix"), 5.0f, 1.0e-4f);
    });
}

namespace
{
// Element levels below and including e, as the reader built them (text is no level).
int elementDepth (const juce::XmlElement& e)
{
    int below = 0;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            below = std::max (below, elementDepth (*child));
    return below + 1;
}

// A chain of elements levels deep, with text, comments, empty elements and attributes on the way.
void chain (juce::Random& random, std::string& xml, int level, int levels)
{
    xml += random.nextBool() ? "<a x=\"1\">" : "<b>";
    if (random.nextInt (4) == 0)
        xml += "text&amp;";
    if (random.nextInt (6) == 0)
        xml += "<!-- c -->";
    if (random.nextInt (3) == 0)
        xml += "<c/>";
    if (level < levels)
        chain (random, xml, level + 1, levels);
    if (random.nextInt (3) == 0)
        xml += "<c y='2'/>";
    xml += "</z>";
}
}

TEST (State, PreScanAgreesWithTheReaderOnASeededSweep)
{
    // Chains around the depth limit, some damaged by a few insertions of markup pieces or deletions.
    const char* pieces[] = { "<a>", "</a>", "<a/>", "< a>", "<a b=\"", "\"", "'", "<!--", "-->", "&amp;", "&z;", "&#60;",
                             "&#x3c;", "<![CDATA[", "]]>", ">", "/>", "<", " ", "=", "\"<a>\"", "&", ";", "<a b='>'>" };
    juce::Random random (1234);
    int accepted = 0;
    for (int i = 0; i < 10000; ++i)
    {
        std::string body;
        const int levels = tessaran::state::maxXmlDepth - 24 + random.nextInt (48);
        chain (random, body, 1, levels);
        const int damage = random.nextInt (3);
        for (int d = 0; d < damage; ++d)
        {
            const auto at = (size_t) random.nextInt ((int) body.size());
            if (random.nextBool())
                body.insert (at, pieces[random.nextInt ((int) std::size (pieces))]);
            else
                body.erase (at, (size_t) random.nextInt (4));
        }
        const auto xml = "<?xml version=\"1.0\"?>" + body;
        // Whatever passes is text the reader takes without a complaint and no deeper than the limit.
        if (tessaran::state::isPlainStateXml (xml.data(), xml.size()))
        {
            ++accepted;
            juce::XmlDocument document (juce::String::fromUTF8 (xml.data(), (int) xml.size()));
            const auto parsed = document.getDocumentElement();
            ASSERT_NE (parsed, nullptr) << xml;
            EXPECT_TRUE (document.getLastParseError().isEmpty()) << xml;
            EXPECT_LE (elementDepth (*parsed), tessaran::state::maxXmlDepth) << xml;
        }
        // An undamaged chain passes exactly when it is within the limit (its empty elements included).
        else if (damage == 0)
        {
            EXPECT_GT (levels + 1, tessaran::state::maxXmlDepth) << xml;
        }
    }
    EXPECT_GT (accepted, 2000);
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

namespace
{
// Every parameter away from its default, every mapping slot let go and taken afresh, the editor's
// keys set: all the names the processor writes itself, on top of whatever a block brought.
void fillEverything (P& p, int seed)
{
    juce::Random random (seed);
    for (auto* param : p.getParameters())
    {
        // A value the parameter can hold (a switch on or off, a choice), as a saved state gives back.
        auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (random.nextFloat())));
    }
    for (int i = 0; i < ZorvMidiCc::numSlots; ++i)
    {
        p.setMidiCcSlot (i, {});
        p.setMidiCcSlot (i, { i, i % 17, (i * 7 + seed) % p.numLearnableParameters, i % 2 == 0, i % 3 == 0 });
    }
    for (auto* key : { "uiWidth", "uiHeight", "uiZoom", "uiSizeVersion" })
        p.parameters.state.setProperty (key, 1000 + seed, nullptr);
}

bool loads (P& p, const juce::MemoryBlock& block) { return p.loadStateBlock (block.getData(), (int) block.getSize()); }
}

TEST (State, AStateItSavedItselfAlwaysLoadsAgain)
{
    juce::MemoryBlock zero;
    zero.setSize (1, true);
    const auto binary = zero.toBase64Encoding().toStdString(); // the framework's encoding of one zero byte

    struct Case { std::string name, carried, padding; };
    std::vector<Case> cases;
    cases.push_back ({ "unknown elements", "", "<p/>" });
    {
        std::string distinct;
        for (int i = 0; i < tessaran::state::maxXmlDistinctNames; ++i)
            distinct += "<d" + std::to_string (i) + "/>";
        cases.push_back ({ "every distinct name allowed", distinct, "<d0/>" });
    }
    // Children that look like the processor's own but that it never reads, or reads in other ways
    // than a plain look at the text suggests; each slot index is let go and taken again above.
    cases.push_back ({ "look-alikes of its own",
                       "<midiccmappings><MidiCcSlot index=\"0\" cc=\"1\" targetId=\"ringMix\"/></midiccmappings>"
                       "<PARAM id=\"ringMix\" value=\"5\"/><Other id=\"ringMix\" value=\"6\" extra=\"1\"/>"
                       "<PARAM base64:id=\"" + binary + "\" value=\"3\"/><PARAM base64:id=\"" + binary + "\" id=\"amDepth\" value=\"3\"/>"
                       "<MidiCcMappings id=\"ringPhase\" value=\"10\"><MidiCcSlot base64:index=\"" + binary + "\" cc=\"4\"/>"
                       "<MidiCcSlot index=\"1.0\" cc=\"5\"/><MidiCcSlot index=\"1\" cc=\"6\"/><midiccslot index=\"2\" cc=\"7\"/>"
                       "<MidiCcSlot index=\"99\" cc=\"8\"/><MidiCcSlot index=\"3\" cc=\"2\" channel=\"1\" other=\"x\"/></MidiCcMappings>"
                       "<MidiCcMappings><MidiCcSlot index=\"4\" cc=\"9\"/></MidiCcMappings>",
                       "<p/>" });

    const auto block = [] (const Case& c, int padding)
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS zorvStateVersion=\"2\">" + c.carried;
        for (int i = 0; i < padding; ++i)
            xml += c.padding;
        return frame (xml + "</PARAMETERS>");
    };

    for (const auto& c : cases)
    {
        // The most the loader takes of this kind.
        int most = -1;
        for (int low = 0, high = tessaran::state::maxXmlNames; low <= high;)
        {
            const int mid = (low + high) / 2;
            P probe;
            if (loads (probe, block (c, mid)))
                most = mid, low = mid + 1;
            else
                high = mid - 1;
        }
        ASSERT_GE (most, 0) << c.name;
        EXPECT_GT (most, 1000) << c.name;

        P a;
        ASSERT_TRUE (loads (a, block (c, most))) << c.name;
        fillEverything (a, 1);
        const auto saved = save (a);
        P b;
        ASSERT_TRUE (loads (b, saved)) << c.name;
        EXPECT_EQ (allValues (b), allValues (a)) << c.name;
        EXPECT_EQ (allWords (b), allWords (a)) << c.name;

        // And again after the mappings were all let go and taken once more, as a preset would be.
        fillEverything (b, 2);
        P again;
        EXPECT_TRUE (loads (again, save (b))) << c.name;
        // b's sound as a preset, auditioned where every slot is mapped and a full block is live.
        const auto mappings = allWords (a);
        EXPECT_TRUE (tessaran::presets::audition (a, tessaran::presets::presetData (b))) << c.name;
        EXPECT_EQ (allValues (a), allValues (b)) << c.name;
        EXPECT_EQ (allWords (a), mappings) << c.name;
        P afterPreset;
        EXPECT_TRUE (loads (afterPreset, save (a))) << c.name;
    }
}

// A value of characters the writer escapes, as close to the bound on references as it gets, loads;
// one more character of it is refused; and what the plug-in saves after loading it loads again,
// with the same value.
TEST (State, AttributeReferencesUpToTheBoundLoadAndSurviveASave)
{
    const auto budget = tessaran::state::maxXmlReferenceWork;
    // '&' (1 byte), e-acute (2 bytes once read), tab written raw (1 byte): 7000 escaped characters.
    const int amps = 4000, accents = 2000, tabs = 1000;
    const auto escapes = (unsigned long long) (amps + accents + tabs);
    const int fill = (int) (budget / escapes) - (amps + 2 * accents + tabs); // plain letters, never escaped
    ASSERT_GT (fill, 0);

    const auto block = [&] (int letters)
    {
        std::string value;
        for (int i = 0; i < amps; ++i)
            value += "&amp;";
        for (int i = 0; i < accents; ++i)
            value += "&#233;";
        value += std::string ((size_t) tabs, '\t') + std::string ((size_t) letters, 'x');
        return frame ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS zorvStateVersion=\"2\">"
                      "<PARAM id=\"ringMix\" value=\"5\"/><c v=\"" + value + "\"/></PARAMETERS>");
    };
    const auto expected = juce::String::repeatedString ("&", amps) + juce::String::repeatedString (juce::String::charToString (0xe9), accents)
                        + juce::String::repeatedString ("\t", tabs) + juce::String::repeatedString ("x", fill);
    const auto carried = [] (const juce::MemoryBlock& saved)
    {
        const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9));
        const auto* c = xml != nullptr ? xml->getChildByName ("c") : nullptr;
        return c != nullptr ? c->getStringAttribute ("v") : juce::String();
    };

    P over;
    EXPECT_FALSE (loads (over, block (fill + 1)));

    P a;
    ASSERT_TRUE (loads (a, block (fill)));
    EXPECT_NEAR (getPlain (a, "ringMix"), 5.0f, 1.0e-4f);
    fillEverything (a, 1);
    const auto saved = save (a);
    EXPECT_EQ (carried (saved), expected);
    P b;
    ASSERT_TRUE (loads (b, saved));
    EXPECT_EQ (allValues (b), allValues (a));
    EXPECT_EQ (carried (save (b)), expected);
}

TEST (State, AnAttributeNamedTwiceIsRefused)
{
    // The reader keeps both, the processor reads the first and the writer keeps the last: taking such
    // a block would change the sound on the next save and load.
    P p;
    prepareEditedState (p);
    const std::string head = "<?xml version=\"1.0\"?><PARAMETERS zorvStateVersion=\"2\">";
    for (const auto* body : { "<PARAM id=\"ringMix\" value=\"5\" value=\"7\"/>", "<PARAM id=\"ringMix\" id=\"amDepth\" value=\"5\"/>",
                              "<x a=\"1\" b=\"2\" a=\"3\"/><PARAM id=\"ringMix\" value=\"5\"/>" })
        expectLoadChangesNothing (p, frame (head + body + "</PARAMETERS>"), body);
    // The same name on two elements is fine.
    load (p, frame (head + "<PARAM id=\"ringMix\" value=\"5\"/><PARAM id=\"amDepth\" value=\"5\"/></PARAMETERS>"));
    EXPECT_NEAR (getPlain (p, "ringMix"), 5.0f, 1.0e-4f);
}

TEST (State, ValueThatIsNotANumberFromTheHostNeitherSoundsNorSpoilsTheState)
{
    // Hosts have sent NaN; the parameter range lets it through. The output stays finite, and the
    // saved state loads again with that parameter at its default and everything else kept.
    for (const auto* id : { "masterOutput", "masterMix", "ringFrequency", "ringMix", "amDepth", "lfo1Rate" })
    {
        P p;
        p.prepareToPlay (48000.0, 64);
        setPlain (p, "ringMix", 37.0f);
        setPlain (p, "amDepth", 12.0f);
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (ch, i, (ch == 0 ? 0.5f : -0.3f) * std::sin (0.05f * (float) (block * 64 + i)));
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << id << " block " << block;
        }

        P reopened;
        const auto saved = save (p);
        EXPECT_TRUE (reopened.loadStateBlock (saved.getData(), (int) saved.getSize())) << id;
        EXPECT_EQ (reopened.parameters.getParameter (id)->getValue(), param->getDefaultValue()) << id;
        if (std::string (id) != "ringMix")
            EXPECT_NEAR (getPlain (reopened, "ringMix"), 37.0f, 1.0e-4f) << id;
        if (std::string (id) != "amDepth")
            EXPECT_NEAR (getPlain (reopened, "amDepth"), 12.0f, 1.0e-4f) << id;
    }
}
