#include "HostFixture.h"

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <map>
#include <thread>

using namespace hostcheck;

namespace
{
// The smallest host that runs the plug-in, with an output buffer of the size a test chooses: the
// framework's own LV2 host always gives the size the plug-in asks for.
class SmallBufferHost
{
public:
    explicit SmallBufferHost (size_t outputBytes) : output ((outputBytes + 7) / 8, 0), capacity (outputBytes)
    {
        const auto bundle = juce::File (lv2Folder()).getChildFile ("Tessaran.lv2");
        library = dlopen (bundle.getChildFile ("libTessaran.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor == nullptr)
            return;

        mapFeature = { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<SmallBufferHost*> (h)->map (uri); } };
        blockLength = 256;
        sequenceSize = (int32_t) outputBytes;
        options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &blockLength },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &blockLength },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), map (LV2_ATOM__Int), &sequenceSize },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        features = { { LV2_URID__map, &mapFeature }, { LV2_OPTIONS__options, options.data() }, { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        const LV2_Feature* list[] = { &features[0], &features[1], &features[2], nullptr };
        instance = descriptor->instantiate (descriptor, 48000.0, bundle.getFullPathName().toRawUTF8(), list);
        if (instance == nullptr)
            return;
        for (auto& channel : audio)
            channel.assign (256, 0.0f);
        input.assign (4, 0);
        for (uint32_t port = 0; port < 4; ++port)
            descriptor->connect_port (instance, port, audio[port].data());
        descriptor->connect_port (instance, 4, input.data());
        descriptor->connect_port (instance, 5, output.data());
        descriptor->connect_port (instance, 6, &latency);
        descriptor->connect_port (instance, 7, &freeWheeling);
        descriptor->connect_port (instance, 8, &enabled);
        descriptor->activate (instance);
    }

    ~SmallBufferHost()
    {
        if (instance != nullptr)
        {
            descriptor->deactivate (instance);
            descriptor->cleanup (instance);
        }
        // The library stays loaded: the framework inside it keeps threads of its own to the end.
    }

    bool ok() const { return instance != nullptr; }

    LV2_URID map (const char* uri)
    {
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }

    // One block; the values it reported, by property URI. `largest` is the size of the block's
    // output that was used.
    std::map<std::string, float> run (size_t& used)
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (input.data());
        in->atom = { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
        in->body = { 0, 0 };
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        out->atom = { (uint32_t) (capacity - sizeof (LV2_Atom)), map (LV2_ATOM__Chunk) };
        descriptor->run (instance, 256);

        std::map<std::string, float> values;
        used = sizeof (LV2_Atom) + out->atom.size;
        if (out->atom.type != map (LV2_ATOM__Sequence))
            return values;
        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            if (event->body.type != map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != map (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
            if (property != nullptr && value != nullptr && property->type == map (LV2_ATOM__URID) && value->type == map (LV2_ATOM__Float))
                values[uriOf (reinterpret_cast<const LV2_Atom_URID*> (property)->body)] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
        return values;
    }

    // Restores a state block through the plug-in's state interface, as the framework's wrapper stores one.
    bool restore (const juce::MemoryBlock& block)
    {
        const auto* state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        if (state == nullptr)
            return false;
        stateText = block.toBase64Encoding().toStdString();
        stateKey = map ((juce::String ("https://glimmerfold.audio/plugins/tessaran") + ":StateString").toRawUTF8());
        const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
        {
            auto* self = static_cast<SmallBufferHost*> (h);
            if (key != self->stateKey)
                return nullptr;
            *size = self->stateText.size() + 1;
            *type = self->map (LV2_ATOM__String);
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return self->stateText.c_str();
        };
        return state->restore (instance, retrieve, this, 0, nullptr) == LV2_STATE_SUCCESS;
    }

    std::string uriOf (LV2_URID id) const
    {
        for (const auto& [uri, urid] : ids)
            if (urid == id)
                return uri;
        return {};
    }

private:
    std::vector<uint64_t> input, output;
    size_t capacity;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    LV2_URID_Map mapFeature {};
    int32_t blockLength = 256, sequenceSize = 0;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::map<std::string, LV2_URID> ids;
    std::array<std::vector<float>, 4> audio;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::string stateText;
    LV2_URID stateKey = 0;
};

// Runs blocks (a 256-sample period's worth of real time apart) until the host has heard every
// one of `wanted` values, or 20 seconds have gone. Returns what it heard last for each.
std::map<std::string, float> listen (SmallBufferHost& host, size_t wanted, size_t& largest, int& blocks)
{
    std::map<std::string, float> heard;
    largest = 0;
    blocks = 0;
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (heard.size() < wanted && juce::Time::getMillisecondCounter() < end)
    {
        size_t used = 0;
        for (const auto& [uri, value] : host.run (used))
            heard[uri] = value;
        largest = std::max (largest, used);
        ++blocks;
        std::this_thread::sleep_for (std::chrono::microseconds (5333));
    }
    return heard;
}

const juce::String prefix = "https://glimmerfold.audio/plugins/tessaran:";
}

// A host whose buffer holds only a few values, down to one, hears all 195, a few per block: on a
// fresh instance the defaults, after a state load every loaded value, the ones that did not move
// included. The wrapper does not say what fitted, so each value goes again until it was the only
// one in its block.
TEST (Lv2Values, AHostBufferOfAFewValuesStillHearsEveryValue)
{
    constexpr size_t patchSetBytes = 72, sequenceHeader = 16;
    juce::MemoryBlock block;
    const auto file = juce::File (TESSARAN_PRESET_DIR).getChildFile ("Voice - Robot Grit.tspreset");
    ASSERT_TRUE (file.loadFileAsData (block));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);

    for (const size_t room : { 1, 2, 3, 5 })
    {
        SCOPED_TRACE (juce::String ((int) room) + " values");
        SmallBufferHost host (sequenceHeader + room * patchSetBytes + sizeof (LV2_Atom));
        ASSERT_TRUE (host.ok());

        size_t largest = 0;
        int blocks = 0;
        auto heard = listen (host, 195, largest, blocks);
        EXPECT_EQ (heard.size(), 195u) << "after " << blocks << " blocks";
        EXPECT_GT (blocks, 195 / (int) room); // it did take several blocks
        EXPECT_FLOAT_EQ (heard[(prefix + "ringFrequency").toStdString()], 440.0f);
        EXPECT_FLOAT_EQ (heard[(prefix + "amDepth").toStdString()], 100.0f);
        EXPECT_FLOAT_EQ (heard[(prefix + "limiterMode").toStdString()], 1.0f);
        EXPECT_FLOAT_EQ (heard[(prefix + "mod24Depth").toStdString()], heard[(prefix + "mod1Depth").toStdString()]);

        // A preset's state, as a host restores one: every value again, each the loaded one.
        ASSERT_TRUE (host.restore (block));
        heard = listen (host, 195, largest, blocks);
        EXPECT_EQ (heard.size(), 195u) << "after " << blocks << " blocks";
        int compared = 0;
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto uri = (prefix + param->getStringAttribute ("id")).toStdString();
            ASSERT_EQ (heard.count (uri), 1u) << uri;
            EXPECT_NEAR (heard[uri], param->getDoubleAttribute ("value"), 1.0e-3 * std::max (1.0, std::abs (param->getDoubleAttribute ("value")))) << uri;
            ++compared;
        }
        EXPECT_EQ (compared, 195);
    }
}
