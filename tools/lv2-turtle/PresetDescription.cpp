/*
 * Writes the preset files out as LV2 presets in two texts that have to agree. presetsTurtle()
 * gives each preset its state: markedAsPreset() checks the block and adds the mark to its XML
 * root, and frameworkBase64() turns the result into text. withFactoryPresets() lists the same
 * presets in the manifest, first removing those listed before. Both take the subject from
 * presetUri(), which is what lets a host follow a manifest entry to its data in presets.ttl.
 */
#include "PresetDescription.h"

#include "DescriptionFix.h"

#include <cctype>
#include <cstdint>

namespace tessaran::lv2
{
namespace
{
const char* const presetMark = "loadAsPreset";

// The framework's own text form of a memory block, which its wrapper reads back: the size in
// decimal, a '.', then six bits per character from the lowest bit of the first byte up, in the
// framework's alphabet (not RFC 4648 base64).
std::string frameworkBase64 (const std::string& bytes)
{
    // The position in this string is the six-bit value, so neither order nor length may change.
    // The single byte 0x01 gives "1.A.": the first six bits make 1, which is 'A', and the two left
    // over make 0, which is '.'.
    static const char* const digits = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const size_t bits = bytes.size() * 8;
    std::string out = std::to_string (bytes.size()) + ".";
    for (size_t at = 0; at < bits; at += 6)
    {
        int value = 0;
        // The last group may have fewer than six bits; the missing ones stay 0. No padding is
        // added, as the size in front says where the data ends.
        for (size_t b = 0; b < 6 && at + b < bits; ++b)
            value |= (((uint8_t) bytes[(at + b) / 8] >> ((at + b) % 8)) & 1) << b;
        out += digits[value];
    }
    return out;
}

// Each byte goes through uint8_t first, since a negative char would spread its sign over the upper
// bits. The caller makes sure four bytes exist from `at`.
uint32_t readLittleEndian (const std::string& s, size_t at)
{
    return (uint32_t) (uint8_t) s[at] | (uint32_t) (uint8_t) s[at + 1] << 8 | (uint32_t) (uint8_t) s[at + 2] << 16
           | (uint32_t) (uint8_t) s[at + 3] << 24;
}

void writeLittleEndian (std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + (size_t) i] = (char) ((v >> (8 * i)) & 0xff);
}

// The prefix ends in '/', so a plug-in whose URI merely begins with the same text is not matched.
bool isFactoryPreset (const std::string& statement, const std::string& prefix)
{
    const auto start = statement.find_first_not_of (" \t\r\n");
    return start != std::string::npos && statement.compare (start, prefix.size() + 1, "<" + prefix) == 0;
}
}

// "Lo-Fi - Sample Hold" ends in "lo-fi-sample-hold". Labels that differ in punctuation or case
// alone share a URI, so they must differ in letters or digits.
std::string presetUri (const std::string& pluginUri, const std::string& label)
{
    std::string slug;
    for (const unsigned char c : label)
    {
        // The dash is added only after a letter or digit, which folds a run into one and leaves
        // none at the front.
        if (std::isalnum (c))
            slug += (char) std::tolower (c);
        else if (! slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (! slug.empty() && slug.back() == '-')
        slug.pop_back();
    return pluginUri + "/preset/" + slug;
}

// Bytes from 0x80 up pass unchanged, so UTF-8 names survive. A line break is dropped, not escaped.
std::string turtleString (const std::string& text)
{
    std::string out;
    for (const unsigned char c : text)
    {
        if (c == '\\' || c == '"')
            out += '\\';
        if (c >= 0x20 && c != 0x7f)
            out += (char) c;
    }
    return out;
}

// The block is an eight-byte header, a number and the XML length, followed by the XML. A block
// already marked keeps its XML as it is, so marking twice gives the same result.
std::string markedAsPreset (const std::string& block)
{
    // Nine bytes are the header and at least one byte of XML; the size is tested first so that
    // both header reads stay inside the block.
    if (block.size() < 9 || readLittleEndian (block, 0) != 0x21324356)
        return {};
    const auto length = (size_t) readLittleEndian (block, 4);
    if (length == 0 || 8 + length > block.size())
        return {};
    // Bytes after the stated length, such as a closing zero, are left out and a new zero is added
    // at the end.
    auto xml = block.substr (8, length);

    // The root element: the first tag that is no declaration, comment or processing instruction.
    size_t at = 0;
    for (;;)
    {
        at = xml.find ('<', at);
        if (at == std::string::npos || at + 1 >= xml.size())
            return {};
        if (xml[at + 1] != '?' && xml[at + 1] != '!')
            break;
        ++at;
    }
    const std::string root = "PARAMETERS";
    if (xml.size() < at + 1 + root.size())
        return {};
    // Letter case is ignored, but the name must end right after it: "PARAMETERSX" is refused
    // below.
    for (size_t i = 0; i < root.size(); ++i)
        if (std::toupper ((unsigned char) xml[at + 1 + i]) != root[i])
            return {};
    const auto afterName = at + 1 + root.size();
    if (afterName >= xml.size() || ! (std::isspace ((unsigned char) xml[afterName]) || xml[afterName] == '>' || xml[afterName] == '/'))
        return {};
    // The root's own attributes, read as XML has them (any white space around '=', either quote):
    // a mark of another value is taken out, and one reading "1" is kept as it is.
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    bool marked = false;
    for (size_t i = afterName;;)
    {
        // Remembered from before the white space, so that erasing an attribute takes the space in
        // front of it too.
        const auto start = i;
        while (i < xml.size() && isSpace (xml[i]))
            ++i;
        if (i >= xml.size())
            return {};
        if (xml[i] == '>' || xml[i] == '/')
            break;
        if (i == start)
            return {}; // attributes are separated by white space
        const auto nameStart = i;
        while (i < xml.size() && ! isSpace (xml[i]) && xml[i] != '=' && xml[i] != '>' && xml[i] != '/')
            ++i;
        const auto name = xml.substr (nameStart, i - nameStart);
        while (i < xml.size() && isSpace (xml[i]))
            ++i;
        if (name.empty() || i >= xml.size() || xml[i] != '=')
            return {};
        ++i;
        while (i < xml.size() && isSpace (xml[i]))
            ++i;
        if (i >= xml.size() || (xml[i] != '"' && xml[i] != '\''))
            return {};
        // Searches for the same quote that opened the value, so the other kind may appear inside
        // it.
        const auto close = xml.find (xml[i], i + 1);
        if (close == std::string::npos)
            return {};
        const auto value = xml.substr (i + 1, close - i - 1);
        i = close + 1;
        if (name == presetMark)
        {
            if (value == "1" && ! marked)
            {
                marked = true;
                continue;
            }
            // XML allows an attribute name once per element, hence a second mark goes even if it
            // reads "1". The scan resumes at `start`, where the following text has moved up.
            xml.erase (start, i - start); // of another value, or a second one
            i = start;
        }
    }
    // Erasures happen at or after afterName, so the position still holds. The insertion is 17
    // characters: 200 bytes of XML become 217.
    if (! marked)
        xml.insert (afterName, std::string (" ") + presetMark + "=\"1\"");

    std::string out (8, '\0');
    writeLittleEndian (out, 0, 0x21324356);
    // Must be the length after marking, without the closing zero; for 217 bytes of XML the block
    // is 226 long.
    writeLittleEndian (out, 4, (uint32_t) xml.size());
    out += xml;
    out += '\0';
    return out;
}

std::string presetsTurtle (const std::string& pluginUri, const std::vector<PresetEntry>& presets)
{
    std::string out = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                      "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                      "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    // Pass blocks that markedAsPreset() accepts: a refused one comes back empty and would be
    // written as the state "0.".
    for (const auto& preset : presets)
        out += "\n<" + presetUri (pluginUri, preset.label) + ">\n"
               "\ta pset:Preset ;\n"
               "\tlv2:appliesTo <" + pluginUri + "> ;\n"
               "\trdfs:label \"" + turtleString (preset.label) + "\" ;\n"
               "\tstate:state [\n"
               "\t\t<" + pluginUri + ":StateString> \"" + frameworkBase64 (markedAsPreset (preset.block)) + "\"\n"
               "\t] .\n";
    return out;
}

std::string withFactoryPresets (const std::string& manifest, const std::string& pluginUri, const std::vector<PresetEntry>& presets)
{
    const auto prefix = pluginUri + "/preset/";
    std::string kept;
    size_t start = 0;
    while (start < manifest.size())
    {
        const auto end = statementEnd (manifest, start);
        if (end == std::string::npos)
        {
            kept += manifest.substr (start);
            break;
        }
        auto next = end;
        while (next < manifest.size() && std::isspace ((unsigned char) manifest[next]))
            ++next;
        // A removed entry takes its trailing white space along; statements about other subjects
        // are copied unchanged.
        if (! isFactoryPreset (manifest.substr (start, end - start), prefix))
            kept += manifest.substr (start, next - start);
        start = next;
    }
    // Trimming to a single newline keeps blank lines from piling up when the manifest is written
    // again.
    while (! kept.empty() && std::isspace ((unsigned char) kept.back()))
        kept.pop_back();
    kept += "\n";
    // Missing prefixes go to the front because Turtle needs them declared before use. A second run
    // finds them and adds nothing.
    if (kept.find ("@prefix pset:") == std::string::npos)
        kept = "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n" + kept;
    if (kept.find ("@prefix rdfs:") == std::string::npos)
        kept = "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n" + kept;
    if (kept.find ("@prefix lv2:") == std::string::npos)
        kept = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n" + kept;
    for (const auto& preset : presets)
        kept += "\n<" + presetUri (pluginUri, preset.label) + ">\n"
                "\ta pset:Preset ;\n"
                "\tlv2:appliesTo <" + pluginUri + "> ;\n"
                "\trdfs:label \"" + turtleString (preset.label) + "\" ;\n"
                "\trdfs:seeAlso <presets.ttl> .\n";
    return kept;
}
}
