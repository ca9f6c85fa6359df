/*
 * Repairs an exported Turtle description as plain text, without building a graph from it. Two of
 * the repairs work line by line, splitting the text, changing or removing exact matches and
 * joining it again; the preset repair works statement by statement, using statementEnd() to find
 * where each one closes. The functions share no state, take the text and return a new one, and can
 * be run in either order or repeatedly.
 */
#include "DescriptionFix.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace tessaran::lv2
{
namespace
{
// A newline at the very end yields no extra empty line, so "a" and "a\n" both give one line. The
// callers therefore ask endsWithNewline() about the original text and pass the answer to
// joinLines().
std::vector<std::string> splitLines (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}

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

// Finding the class anywhere in the text counts as done, which makes a second run harmless.
// Without an exact match of the type line, the text comes back with its content unchanged.
std::string addPluginClass (const std::string& turtle, const std::string& pluginClass)
{
    if (turtle.find (pluginClass) != std::string::npos)
        return turtle;
    auto lines = splitLines (turtle);
    for (auto& line : lines)
        if (line == "\ta lv2:Plugin ;")
            line = "\ta lv2:Plugin , " + pluginClass + " ;";
    return joinLines (lines, endsWithNewline (turtle));
}

// After leading tabs the rest of the line must be exactly the empty form, so a mailbox with an
// address in it stays.
std::string dropEmptyMailbox (const std::string& turtle)
{
    auto lines = splitLines (turtle);
    const std::string empty = "foaf:mbox <> ;";
    lines.erase (std::remove_if (lines.begin(), lines.end(), [&] (const std::string& line)
                                 {
                                     const auto at = line.find_first_not_of ('\t');
                                     return at != std::string::npos && line.compare (at, std::string::npos, empty) == 0;
                                 }),
                 lines.end());
    return joinLines (lines, endsWithNewline (turtle));
}

size_t statementEnd (const std::string& t, size_t from)
{
    int depth = 0;
    for (size_t i = from; i < t.size(); ++i)
    {
        const char c = t[i];
        if (c == '"' || c == '\'')
        {
            // Three quotes in a row open a long string, in which single quotes are ordinary text.
            // An empty "" is a short one and closes on the next character.
            const bool isLong = t.compare (i, 3, std::string (3, c)) == 0;
            i += isLong ? 3 : 1;
            for (; i < t.size(); ++i)
            {
                // Skips the escaped character as well, so \" does not end the string.
                if (t[i] == '\\')
                    ++i;
                else if (isLong ? t.compare (i, 3, std::string (3, c)) == 0 : t[i] == c)
                    break;
            }
            // Stands on the last of the three closing quotes; the loop's own ++i then steps past
            // it.
            if (isLong)
                i += 2;
        }
        else if (c == '<')
        {
            // IRIs are full of dots and may hold '#', neither of which means anything here.
            while (i < t.size() && t[i] != '>')
                ++i;
        }
        else if (c == '#')
        {
            while (i < t.size() && t[i] != '\n')
                ++i;
        }
        else if (c == '[' || c == '(')
            ++depth;
        else if (c == ']' || c == ')')
            --depth;
        else if (c == '.' && depth == 0 && (i + 1 == t.size() || std::isspace ((unsigned char) t[i + 1]) || t[i + 1] == '#'))
            return i + 1;
    }
    return std::string::npos;
}

namespace
{
// True if `text` holds `word` followed by white space or punctuation (not more of a name).
bool hasTerm (const std::string& text, const std::string& word)
{
    for (auto at = text.find (word); at != std::string::npos; at = text.find (word, at + 1))
    {
        // With "pset:Preset", a longer name such as "pset:PresetBank" fails this test and the
        // search moves on.
        const auto next = at + word.size();
        if (next == text.size() || std::isspace ((unsigned char) text[next]) || text[next] == ';' || text[next] == ',' || text[next] == '.')
            return true;
    }
    return false;
}

bool hasEmptyLabel (const std::string& statement)
{
    for (auto at = statement.find ("rdfs:label"); at != std::string::npos; at = statement.find ("rdfs:label", at + 1))
    {
        auto v = statement.find_first_not_of (" \t\r\n", at + 10);
        // A long string opens with the same two quotes, so a third one rules out an empty label.
        // The npos test comes first because compare() throws on a position past the end.
        if (v != std::string::npos && statement.compare (v, 2, "\"\"") == 0 && statement.compare (v, 3, "\"\"\"") != 0)
            return true;
    }
    return false;
}
}

std::string dropNamelessPresets (const std::string& turtle)
{
    // Statement by statement, each with the white space after it; a dropped preset takes that along.
    std::string kept;
    size_t start = 0;
    while (start < turtle.size())
    {
        const auto end = statementEnd (turtle, start);
        if (end == std::string::npos)
        {
            // An unclosed remainder is kept as it stands.
            kept += turtle.substr (start);
            break;
        }
        auto next = end;
        while (next < turtle.size() && std::isspace ((unsigned char) turtle[next]))
            ++next;
        const auto statement = turtle.substr (start, end - start);
        if (! (hasTerm (statement, "pset:Preset") && hasEmptyLabel (statement)))
            kept += turtle.substr (start, next - start);
        // The end lies past a '.', so each round moves forward and the loop finishes.
        start = next;
    }
    return kept;
}
}
