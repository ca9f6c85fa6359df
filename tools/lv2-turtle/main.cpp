// Corrects a built LV2 bundle's description in place: the choice parameters' scale points, the
// plug-in's class and the empty mailbox in dsp.ttl, the class and the nameless preset in
// manifest.ttl. Given the plug-in's URI and preset files, it also describes those as the bundle's
// presets (presets.ttl, listed in manifest.ttl), labelled with the file names without extension.
// usage: tessaran-lv2-turtle BUNDLE_DIR [PLUGIN_URI PRESET_FILE...]
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "DescriptionFix.h"
#include "PresetDescription.h"
#include "ScalePointFix.h"

#include <vector>

namespace
{
const char* const pluginClass = "lv2:ModulatorPlugin";

bool readWhole (const std::string& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return ! in.bad();
}

// Writes a file through a temporary one, replacing it only once the new text is completely written.
bool writeWhole (const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (! out)
        {
            std::cerr << "cannot write " << temporary << "\n";
            std::remove (temporary.c_str());
            return false;
        }
    }
    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::cerr << "cannot replace " << path << "\n";
        std::remove (temporary.c_str());
        return false;
    }
    return true;
}

// Rewrites one file through `fix`, replacing it only once the new text is completely written.
bool rewrite (const std::string& path, const std::function<std::string (const std::string&)>& fix)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    in.close();

    const auto fixed = fix (buffer.str());
    return fixed == buffer.str() || writeWhole (path, fixed);
}
}

int main (int argc, char** argv)
{
    if (argc < 2 || argc == 3)
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE_DIR [PLUGIN_URI PRESET_FILE...]\n";
        return 2;
    }
    using namespace tessaran::lv2;
    const std::string bundle = argv[1];
    const bool dsp = rewrite (bundle + "/dsp.ttl", [] (const std::string& t) { return dropEmptyMailbox (addPluginClass (fixScalePoints (t), pluginClass)); });
    const bool manifest = rewrite (bundle + "/manifest.ttl", [] (const std::string& t) { return dropNamelessPresets (addPluginClass (t, pluginClass)); });
    if (! dsp || ! manifest)
        return 1;
    if (argc == 2)
        return 0;

    const std::string pluginUri = argv[2];
    std::vector<PresetEntry> presets;
    for (int i = 3; i < argc; ++i)
    {
        std::string path = argv[i], block;
        const auto slash = path.find_last_of ('/');
        auto label = path.substr (slash == std::string::npos ? 0 : slash + 1);
        if (const auto dot = label.find_last_of ('.'); dot != std::string::npos && dot > 0)
            label = label.substr (0, dot);
        if (! readWhole (path, block) || markedAsPreset (block).empty())
        {
            std::cerr << "not a preset the plug-in reads: " << path << "\n";
            return 1;
        }
        for (const auto& other : presets)
            if (presetUri (pluginUri, other.label) == presetUri (pluginUri, label))
            {
                std::cerr << "two presets would share the URI " << presetUri (pluginUri, label) << "\n";
                return 1;
            }
        presets.push_back ({ label, block });
    }
    if (! writeWhole (bundle + "/presets.ttl", presetsTurtle (pluginUri, presets)))
        return 1;
    return rewrite (bundle + "/manifest.ttl", [&] (const std::string& t) { return withFactoryPresets (t, pluginUri, presets); }) ? 0 : 1;
}
