// Corrects the scale points of a built LV2 bundle's dsp.ttl in place.
// usage: tessaran-lv2-scale-points BUNDLE_DIR
#include <fstream>
#include <iostream>
#include <sstream>

#include "ScalePointFix.h"

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE_DIR\n";
        return 2;
    }
    const std::string path = std::string (argv[1]) + "/dsp.ttl";
    // Binary mode on both reading and writing keeps line endings from being translated.
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        std::cerr << "cannot read " << path << "\n";
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    in.close();

    const auto fixed = tessaran::lv2::fixScalePoints (buffer.str());
    // With nothing to correct, the file isn't touched at all, so a repeated run leaves it as it
    // is.
    if (fixed == buffer.str())
        return 0;

    // Written beside the original, so the rename stays within one file system and dsp.ttl keeps
    // its old text until then. The inner scope closes the stream before the rename.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << fixed;
        if (! out)
        {
            std::cerr << "cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::cerr << "cannot replace " << path << "\n";
        return 1;
    }
    return 0;
}
