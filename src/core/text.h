#pragma once
// Small pure helpers on text, lists and XML attributes shared by every file reader and the window.
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace orv {

// The program's blank set: blank, tab, line feed, carriage return.
inline constexpr std::string_view kBlanks = " \t\n\r";

std::string gf_trim(std::string_view text);
// The text cut to at most `maxBytes` bytes, never inside a UTF-8 character (a character the cut would
// split goes whole).
std::string_view gf_utf8Prefix(std::string_view text, std::size_t maxBytes);

// Cut at the separator, trim every item, keep empty items; a separator at the very end adds no item.
std::vector<std::string> gf_splitSemicolonList(std::string_view text);
std::vector<std::string> gf_splitCommaList(std::string_view text);
std::vector<std::string> gf_splitCommaItems(std::string_view text);
// gf_splitCommaList sorted ascending (byte order) without repeats.
std::list<std::string> gf_splitCommaToList(std::string_view text);
// Rebuilds a comma list without the blanks around its items, when it holds any blank character.
void gf_normaliseCommaList(std::string& text);
// Text before the colon; the part after it goes to `second` (see the rules in text.cpp).
std::string gf_splitAtColon(std::string_view text, std::string& second);
// Content between the first "<Path>" and the first "</Path>" of a line.
std::string gf_pathFromXmlLine(std::string_view line);
// Whether `upper` equals `other` upper-cased (ASCII letters only).
bool gf_equalsUpperCase(std::string_view upper, std::string other);

// A banner line of stars with an optional title, for framing log sections.
std::string gf_bannerLine(int width, int extraWidth, bool leadingNewLine, bool trailingNewLine,
                          const std::string& title);
// "3" for a whole number, "2.5" (one decimal) otherwise.
std::string gf_floatText(float value);
// "<code> <text>" for a socket error code.
std::string gf_winsockErrorText(int code);

// Readings of the first attribute of that name; a null node or a missing attribute gives the default.
std::string gf_attrString(const pugi::xml_node& node, const std::string& name);
bool gf_attrBool(const pugi::xml_node& node, const std::string& name);
int gf_attrInt(const pugi::xml_node& node, const std::string& name);
double gf_attrDouble(const pugi::xml_node& node, const std::string& name);

}  // namespace orv
