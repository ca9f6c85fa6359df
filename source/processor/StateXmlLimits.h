#pragma once

#include <cstddef>

// A check of a state's XML text made in one pass before any parser sees it. The framework's reader
// recurses once per nesting level and its value trees take time that grows with the square of the
// depth, so a hostile block could exhaust a host thread's stack or stall it; a block must pass this
// check first.
namespace tessaran::state
{
// States this plug-in writes nest three deep and hold under a thousand names (elements and
// attributes). Every distinct name joins the framework's shared pool of identifiers, which takes
// time growing with its size for each one added, so the count is bounded too.
inline constexpr int maxXmlDepth = 64;
inline constexpr int maxXmlNames = 10000;

// True for text in the plain shape states are written in (an optional declaration, elements with
// quoted attributes, text, comments, character data, the five named and numeric character
// references) within the limits above. False for anything else, at the first byte that breaks the
// shape: document types, processing instructions after the declaration, unknown entities, unclosed
// elements and tags the framework would read only with an error. Time is linear in the length;
// nothing is allocated.
bool isPlainStateXml (const char* text, size_t length) noexcept;
}
