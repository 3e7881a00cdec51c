#pragma once
// Readers of single lines of aircraft.cfg and sim.cfg files. A key line is "<key> = <value>": blanks
// (blank, tab, line feed, vertical tab, form feed, carriage return) may stand around the key, the "=" and the
// value, the key's letter case does not count, and the value is what is left once the blanks around it are
// gone. It is never empty, and a line whose value holds a line feed or a carriage return inside is no key
// line. Nothing here builds a pattern from the file's text.
#include <string>
#include <string_view>

namespace orv {

// True with the value in `value` when the line is that key's line; `value` is left unchanged otherwise.
bool lf_readTitleKey(std::string_view line, std::string& value);
bool lf_readSimKey(std::string_view line, std::string& value);
bool lf_readModelKey(std::string_view line, std::string& value);
bool lf_readTextureKey(std::string_view line, std::string& value);
bool lf_readAtcIdKey(std::string_view line, std::string& value);
bool lf_readParkingTypesKey(std::string_view line, std::string& value);
// The first item of the value cut at ",", trimmed (it may be empty).
bool lf_readParkingCodesKey(std::string_view line, std::string& value);
// The value of an atc_model line; empty for any other line.
std::string lf_readAtcModelKey(std::string_view line);

// The plain tests for a repeated key: the exact lower-case texts anywhere in the line.
bool lf_hasAtcIdKey(std::string_view line);
bool lf_hasParkingTypesKey(std::string_view line);

// The number of a section header: the digits of "[fltsim.<digits>]" (any letter case, blanks around it),
// "10000" for a damaged header (a line holding "[fltsim." or "[FLTSIM." otherwise), empty for any other line
// and for a comment line ("//" first).
std::string lf_fltsimHeaderNumber(std::string_view line);

// A line of two or more characters that starts with "//".
bool lf_isCommentLine(std::string_view line);

}  // namespace orv
