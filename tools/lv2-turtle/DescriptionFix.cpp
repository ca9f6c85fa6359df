/*
 * Edits Turtle text line by line instead of parsing it, so each correction depends on the exact
 * layout of the exported lines. All three functions split the text, change or drop lines, and join
 * the rest with the input's own ending. Removing presets is the one edit that has to look at whole
 * blocks, because the type and the label stand on different lines. No state is kept between calls,
 * so results can be passed from one to the next.
 */
#include "DescriptionFix.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace tessaran::lv2
{
namespace
{
std::vector<std::string> splitLines (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}

// `splitLines` returns the same lines whether or not the text ended in a newline, so the caller
// has to pass that on.
std::string joinLines (const std::vector<std::string>& lines, bool finalNewline)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += lines[i] + (i + 1 < lines.size() || finalNewline ? "\n" : "");
    return out;
}

bool endsWithNewline (const std::string& text) { return ! text.empty() && text.back() == '\n'; }

bool contains (const std::string& line, const char* part) { return line.find (part) != std::string::npos; }
}

std::string addPluginClass (const std::string& turtle, const std::string& pluginClass)
{
    if (turtle.find (pluginClass) != std::string::npos)
        return turtle;
    auto lines = splitLines (turtle);
    // The whole line must match, tab and spacing included; a line that already lists further
    // classes stays as it is.
    for (auto& line : lines)
        if (line == "\ta lv2:Plugin ;")
            line = "\ta lv2:Plugin , " + pluginClass + " ;";
    return joinLines (lines, endsWithNewline (turtle));
}

std::string dropEmptyMailbox (const std::string& turtle)
{
    auto lines = splitLines (turtle);
    const std::string empty = "foaf:mbox <> ;";
    lines.erase (std::remove_if (lines.begin(), lines.end(), [&] (const std::string& line)
                                 {
                                     // Indentation may be any number of tabs, but the rest must
                                     // equal the empty entry exactly, so a mailbox with an address
                                     // is kept. The result is npos for an empty line.
                                     const auto at = line.find_first_not_of ('\t');
                                     return at != std::string::npos && line.compare (at, std::string::npos, empty) == 0;
                                 }),
                 lines.end());
    return joinLines (lines, endsWithNewline (turtle));
}

std::string dropNamelessPresets (const std::string& turtle)
{
    const auto lines = splitLines (turtle);
    std::vector<std::string> kept;
    size_t start = 0;
    while (start < lines.size())
    {
        size_t end = start;
        while (end < lines.size() && ! lines[end].empty())
            ++end;
        // Collected over the whole block, since either line may come first.
        bool preset = false, nameless = false;
        for (size_t i = start; i < end; ++i)
        {
            preset |= contains (lines[i], "a pset:Preset");
            nameless |= contains (lines[i], "rdfs:label \"\"");
        }
        // A dropped block takes the blank line after it along.
        if (preset && nameless)
            start = end < lines.size() ? end + 1 : end;
        else
        {
            kept.insert (kept.end(), lines.begin() + (long) start, lines.begin() + (long) end);
            // The separator is copied only if there was one, so the last block doesn't gain a
            // blank line.
            if (end < lines.size())
                kept.push_back ({});
            start = end + 1;
        }
    }
    return joinLines (kept, endsWithNewline (turtle));
}
}
