#include "StateXmlLimits.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tessaran::state
{
namespace
{
// The distinct names met so far, as pieces of the text (no copies): an open-addressing table twice
// as large as the most it may hold, so a look-up takes a step or two.
class NameSet
{
public:
    NameSet() : slots (tableSize)
    {
        for (auto* own : ownNames)
            find (own, std::strlen (own)) = { own, std::strlen (own), 0 };
    }

    // False once a name beyond the bound arrives, or for an attribute its element has named already
    // (the reader keeps both, the writer only one of them: the value read is not the value written).
    // element: 0 for an element's own name, else a number of its own for each element.
    bool add (const char* name, size_t length, int element)
    {
        auto& slot = find (name, length);
        if (slot.name == nullptr)
        {
            slot = { name, length, 0 };
            if (++brought > maxXmlDistinctNames)
                return false;
        }
        if (element == 0)
            return true;
        if (slot.lastElement == element)
            return false;
        slot.lastElement = element;
        return true;
    }

private:
    struct Slot
    {
        const char* name = nullptr;
        size_t length = 0;
        int lastElement = 0; // the last element with an attribute of this name
    };
    static constexpr size_t tableSize = 4096;
    static_assert (tableSize >= 2 * (maxXmlDistinctNames + std::size (ownNames)) && (tableSize & (tableSize - 1)) == 0);
    std::vector<Slot> slots;
    int brought = 0;

    // The name's slot, or the empty one where it belongs.
    Slot& find (const char* name, size_t length)
    {
        uint32_t hash = 2166136261u; // FNV-1a
        for (size_t i = 0; i < length; ++i)
            hash = (hash ^ (uint8_t) name[i]) * 16777619u;
        for (size_t i = hash & (tableSize - 1);; i = (i + 1) & (tableSize - 1))
        {
            auto& slot = slots[i];
            if (slot.name == nullptr || (slot.length == length && std::memcmp (slot.name, name, length) == 0))
                return slot;
        }
    }
};

// Follows the framework's reader step by step wherever it succeeds, so the depth counted here is the
// depth it would reach; every path on which it would report an error is refused outright, since
// it may go on reading (and nesting) after one.
class Scanner
{
public:
    Scanner (const char* text, size_t length) : p (text), end (text + length)
    {
        // The framework's strings end at the first zero byte.
        if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
            end = zero;
    }

    bool document() noexcept
    {
        skipWhitespace();
        if (startsWith ("<?xml") && ! skipPast ("?>"))
            return false;
        if (! skipSpaceAndComments() || ! startsWith ("<"))
            return false;
        ++p;
        int depth = 0;
        if (! tag (depth))
            return false;
        while (depth > 0)
            if (! content (depth))
                return false;
        return true; // whatever follows the root is never read
    }

private:
    const char* p;
    const char* end;
    int names = 0;
    int elements = 0;
    uint64_t referenceWork = 0;
    NameSet distinct;

    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The reader's name characters, ASCII only: a name with other letters is refused.
    static bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == ':' || c == '.';
    }

    bool startsWith (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    bool startsWithIgnoringCase (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        if ((size_t) (end - p) < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if ((p[i] | 0x20) != s[i])
                return false;
        return true;
    }

    bool skipPast (const char* s) noexcept
    {
        const auto n = std::strlen (s);
        for (; (size_t) (end - p) >= n; ++p)
            if (std::memcmp (p, s, n) == 0)
            {
                p += n;
                return true;
            }
        return false;
    }

    void skipWhitespace() noexcept
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    // Whitespace and comments, which the reader passes over between any two pieces of markup.
    // A processing instruction is refused: past the declaration, one can keep the reader busy for ever.
    bool skipSpaceAndComments() noexcept
    {
        for (;;)
        {
            skipWhitespace();
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else
                return ! startsWith ("<?");
        }
    }

    // One character reference, p at its '&'; decodedBytes gets the length it adds to the text read.
    bool reference (uint64_t& decodedBytes) noexcept
    {
        ++p;
        decodedBytes = 1;
        for (auto* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (startsWithIgnoringCase (named))
            {
                p += std::strlen (named);
                return true;
            }
        if (p >= end || *p != '#')
            return false; // anything else would be looked up in a document type, which states never have
        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        p += hex ? 1 : 0;
        int digits = 0;
        uint64_t code = 0;
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const char c = *p;
            const bool digit = (c >= '0' && c <= '9') || (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'));
            if (! digit || digits >= 12)
                return false;
            code = code * (hex ? 16 : 10) + (uint64_t) (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        if (p >= end || digits == 0 || digits > (hex ? 8 : 12))
            return false;
        ++p;
        // The reader keeps the low 32 bits as one character and stores it as UTF-8 (a zero adds nothing).
        const auto character = (uint32_t) code;
        decodedBytes = character == 0 ? 0 : character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
        return true;
    }

    // The characters the framework's writer leaves as they are in an attribute value; it writes every
    // other one as a character reference.
    static bool isLeftAsIs (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || (c != 0 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", c) != nullptr);
    }

    // The reader builds an attribute value by appending each character reference, and the text
    // between two of them, to the value read so far, copying it every time: its time grows with the
    // references times the value's length. The sum of that product over a block's values is bounded.
    // It is counted from the characters the writer would escape when saving the value again (a
    // reference counts as one, as does a raw character it would escape; a byte above 127 counts on
    // its own, which covers every character beyond ASCII) and the value's length once read, so a
    // state saved again after loading never counts more than the one it was loaded from.
    bool addReferenceWork (uint64_t escapes, uint64_t decodedBytes) noexcept
    {
        if (escapes != 0 && decodedBytes > (maxXmlReferenceWork - referenceWork) / escapes)
            return false;
        referenceWork += escapes * decodedBytes;
        return true;
    }

    // An element's name (element 0) or the name of an attribute of the given element.
    bool name (int element = 0) noexcept
    {
        if (p >= end || ! isNameChar (*p) || ++names > maxXmlNames)
            return false;
        const auto* start = p;
        while (p < end && isNameChar (*p))
            ++p;
        return distinct.add (start, (size_t) (p - start), element);
    }

    // A tag, p just after its '<'. An opening tag adds a level until its closing tag.
    bool tag (int& depth) noexcept
    {
        if (! skipSpaceAndComments() || ! name())
            return false;
        const int element = ++elements;

        for (;;)
        {
            if (! skipSpaceAndComments() || p >= end)
                return false;
            if (startsWith ("/>"))
            {
                p += 2;
                return depth + 1 <= maxXmlDepth; // an empty element is a level too
            }
            if (*p == '>')
            {
                ++p;
                return ++depth <= maxXmlDepth;
            }
            if (! name (element) || ! skipSpaceAndComments() || p >= end || *p != '=')
                return false;
            ++p;
            if (! skipSpaceAndComments() || p >= end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            uint64_t escapes = 0, decodedBytes = 0;
            while (p < end && *p != quote)
            {
                if (*p != '&')
                {
                    escapes += isLeftAsIs (*p) ? 0u : 1u;
                    ++decodedBytes;
                    ++p;
                    continue;
                }
                uint64_t bytes = 0;
                if (! reference (bytes))
                    return false;
                ++escapes;
                decodedBytes += bytes;
            }
            if (p >= end || ! addReferenceWork (escapes, decodedBytes))
                return false;
            ++p;
        }
    }

    // The next piece inside an element: text, a comment, character data, a child or the closing tag.
    bool content (int& depth) noexcept
    {
        if (p >= end)
            return false; // an element left open
        if (*p == '&')
        {
            uint64_t bytes = 0; // text is gathered in a stream that grows by steps: no bound needed
            return reference (bytes);
        }
        if (*p != '<')
        {
            while (p < end && *p != '<' && *p != '&')
                ++p;
            return true;
        }
        if (startsWith ("<!--"))
            return skipSpaceAndComments();
        if (startsWith ("<![CDATA["))
        {
            p += 9;
            return skipPast ("]]>");
        }
        if (startsWith ("</"))
        {
            // The reader takes any closing tag as the end of the open element.
            if (! skipPast (">"))
                return false;
            --depth;
            return true;
        }
        ++p;
        return tag (depth);
    }
};
}

bool isPlainStateXml (const char* text, size_t length) noexcept
{
    try
    {
        return text != nullptr && Scanner (text, length).document();
    }
    catch (...) // no memory for the table of names
    {
        return false;
    }
}
}
