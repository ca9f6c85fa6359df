// Corrects a built LV2 bundle's description in place: the choice parameters' scale points, the
// plug-in's class and the empty mailbox in dsp.ttl, the class and the nameless preset in
// manifest.ttl.
// usage: tessaran-lv2-turtle BUNDLE_DIR
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "DescriptionFix.h"
#include "ScalePointFix.h"

namespace
{
const char* const pluginClass = "lv2:ModulatorPlugin";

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
    if (fixed == buffer.str())
        return true;

    const std::string temporary = path + ".tmp";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << fixed;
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
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE_DIR\n";
        return 2;
    }
    using namespace tessaran::lv2;
    const std::string bundle = argv[1];
    const bool dsp = rewrite (bundle + "/dsp.ttl", [] (const std::string& t) { return dropEmptyMailbox (addPluginClass (fixScalePoints (t), pluginClass)); });
    const bool manifest = rewrite (bundle + "/manifest.ttl", [] (const std::string& t) { return dropNamelessPresets (addPluginClass (t, pluginClass)); });
    return dsp && manifest ? 0 : 1;
}
