/*
 * Converts scale points block by block, where a blank line ends a block. A block is collected
 * whole before it is changed, because the range and the values stand on separate lines and the
 * range may come after the values. Lines that need no conversion are passed through as they were
 * read.
 */
#include "ScalePointFix.h"

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>

namespace tessaran::lv2
{
namespace
{
// `value` keeps its earlier content when the key is absent, which lets `fixBlock` run it over
// every line without losing a minimum already found.
bool readNumberAfter (const std::string& line, const std::string& key, double& value)
{
    const auto at = line.find (key);
    if (at == std::string::npos)
        return false;
    const char* start = line.c_str() + at + key.size();
    char* end = nullptr;
    value = std::strtod (start, &end);
    return end != start;
}

// Hides the rounding of exported fractions: 0.333333 in a range of 0 to 3 comes to 0.999999 and is
// written as 1.
std::string formatPlain (double v)
{
    const double rounded = std::round (v);
    std::ostringstream out;
    if (std::abs (v - rounded) < 1.0e-4)
        out << (long long) rounded;
    else
        out << v;
    return out.str();
}

// Rewrites the rdf:value lines of one parameter block (the lines between "plug:x" and the blank line).
void fixBlock (std::vector<std::string>& block)
{
    double minimum = 0.0, maximum = 0.0, v = 0.0;
    bool hasMin = false, hasMax = false;
    std::vector<size_t> valueLines;
    bool allNormalised = true;
    for (size_t i = 0; i < block.size(); ++i)
    {
        hasMin |= readNumberAfter (block[i], "lv2:minimum ", minimum);
        hasMax |= readNumberAfter (block[i], "lv2:maximum ", maximum);
        if (readNumberAfter (block[i], "rdf:value ", v))
        {
            valueLines.push_back (i);
            allNormalised &= v >= 0.0 && v <= 1.0;
        }
    }
    // A single value outside 0 to 1 shows that the block is already plain. With a range of 0 to 2,
    // the values 0, 0.5, 1 become 0, 1, 2, and the 2 stops a second conversion.
    if (! hasMin || ! hasMax || valueLines.empty() || ! allNormalised || (minimum == 0.0 && maximum == 1.0))
        return;

    static const std::regex valuePattern (R"(rdf:value\s+[-+0-9.eE]+)");
    for (auto i : valueLines)
    {
        readNumberAfter (block[i], "rdf:value ", v);
        block[i] = std::regex_replace (block[i], valuePattern, "rdf:value " + formatPlain (minimum + v * (maximum - minimum)),
                                       std::regex_constants::format_first_only);
    }
}
}

std::string fixScalePoints (const std::string& turtle)
{
    std::istringstream in (turtle);
    std::ostringstream out;
    std::vector<std::string> block;
    std::string line;

    auto flush = [&]
    {
        fixBlock (block);
        for (const auto& l : block)
            out << l << '\n';
        block.clear();
    };

    while (std::getline (in, line))
    {
        if (line.empty())
        {
            flush();
            out << '\n';
        }
        else
        {
            block.push_back (line);
        }
    }
    // The last block may have no blank line after it.
    flush();

    auto result = out.str();
    // Every line was written with a newline, so the last is taken off again if the input had none.
    if (! turtle.empty() && turtle.back() != '\n' && ! result.empty())
        result.pop_back();
    return result;
}
}
