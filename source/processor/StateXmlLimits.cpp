#include "StateXmlLimits.h"

#include <cstring>
#include <initializer_list>

namespace tessaran::state
{
namespace
{
// Follows the framework's reader step by step wherever it succeeds, so the depth counted here is the
// depth it would reach; every path on which it would report an error is refused outright, since
// it may go on reading (and nesting) after one.
class Scanner
{
public:
    Scanner (const char* text, size_t length) noexcept : p (text), end (text + length)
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

    // One character reference, p at its '&'.
    bool reference() noexcept
    {
        ++p;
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
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const char c = *p;
            const bool digit = (c >= '0' && c <= '9') || (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'));
            if (! digit)
                return false;
        }
        if (p >= end || digits == 0 || digits > (hex ? 8 : 12))
            return false;
        ++p;
        return true;
    }

    // An element's or an attribute's name.
    bool name() noexcept
    {
        if (p >= end || ! isNameChar (*p) || ++names > maxXmlNames)
            return false;
        while (p < end && isNameChar (*p))
            ++p;
        return true;
    }

    // A tag, p just after its '<'. An opening tag adds a level until its closing tag.
    bool tag (int& depth) noexcept
    {
        if (! skipSpaceAndComments() || ! name())
            return false;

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
            if (! name() || ! skipSpaceAndComments() || p >= end || *p != '=')
                return false;
            ++p;
            if (! skipSpaceAndComments() || p >= end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            while (p < end && *p != quote)
            {
                if (*p != '&')
                    ++p;
                else if (! reference())
                    return false;
            }
            if (p >= end)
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
            return reference();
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
    return text != nullptr && Scanner (text, length).document();
}
}
