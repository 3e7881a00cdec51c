#pragma once
// The meta block at the head of the XML files the program generates for itself: the program, its version,
// the date of writing and the copyright notice. Readers refuse a file whose block is incomplete.
#include <string>

#include <pugixml.hpp>

#include "core/settings.h"

namespace orv {

// Appends <meta> with the entries author, version, date and copyright after the node's children. False at
// the first entry that cannot be added (the node is neither a document nor an element, or the library
// fails); nothing is logged.
bool gf_writeMeta(pugi::xml_node node);

// Appends <info name="..." value="..."/> to the meta element; false when that is not possible.
bool lf_appendMetaInfo(pugi::xml_node meta, const std::string& name, const std::string& value);

// True when the top-level <meta> holds the entries author, date and version (read in that order into the
// settings of those names, stopping at the first one missing). Otherwise logs the warning
// "meta data incorrect?" and returns false. Only presence counts: the texts are not compared.
bool gf_readMeta(const pugi::xml_document& doc);

// Reads the entry named like the setting into its value ("" when missing or without a value attribute);
// true when the entry is present.
bool lf_readMetaInfo(const pugi::xml_document& doc, StringParameter& setting);

// /meta/info[@name='<name>']
std::string lf_metaXPath(const std::string& name);

}  // namespace orv
