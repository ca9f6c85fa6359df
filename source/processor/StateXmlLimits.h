#pragma once

#include <cstddef>

// A check of a state's XML text made in one pass before any parser sees it. The framework's reader
// recurses once per nesting level and its value trees take time that grows with the square of the
// depth, so a hostile block could exhaust a host thread's stack or stall it; a block must pass this
// check first.
namespace tessaran::state
{
// States this plug-in writes nest three deep and use a few names of their own (below), under 800
// times with every parameter and mapping. Every distinct name joins the framework's shared pool of
// identifiers, which takes time growing with its size for each one added, so the distinct names a
// state brings besides these are bounded, and so is the count of all names (elements and
// attributes), for the time a parse takes.
inline constexpr int maxXmlDepth = 64;
inline constexpr int maxXmlDistinctNames = 1000;
// Names a state may carry besides the ones the plug-in keeps itself (checked once it is parsed).
// Nothing the plug-in writes adds to them, and the bound on all names leaves more room for its own
// than they can take, so whatever it saves after loading an accepted state is accepted again.
inline constexpr int maxCarriedXmlNames = 10000;
inline constexpr int roomForOwnNames = 2000;
inline constexpr int maxXmlNames = maxCarriedXmlNames + roomForOwnNames;

// The reader's work on the character references in a block's attribute values: over all values,
// the sum of (characters the writer escapes in the value) x (its length in bytes once read). This
// keeps the slowest block to some tens of milliseconds; a value of 8000 escaped characters fits.
inline constexpr unsigned long long maxXmlReferenceWork = 1ull << 26;

// The names the plug-in itself writes; they never count as distinct names a state brings.
inline constexpr const char* ownNames[] = { "PARAMETERS", "PARAM", "id", "value", "zorvStateVersion", "uiWidth", "uiHeight",
                                            "uiZoom", "uiSizeVersion", "MidiCcMappings", "MidiCcSlot", "index", "cc",
                                            "channel", "invert", "pickup", "targetId" };

// True for text in the plain shape states are written in (an optional declaration, elements with
// quoted attributes, text, comments, character data, the five named and numeric character
// references) within the limits above. False for anything else, at the first byte that breaks the
// shape: document types, processing instructions after the declaration, unknown entities, unclosed
// elements, an attribute named twice in one element and tags the framework would read only with an
// error. Time is linear in the length; the only memory taken is a fixed table of the distinct names.
bool isPlainStateXml (const char* text, size_t length) noexcept;
}
