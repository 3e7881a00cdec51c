#include "core/meta_block.h"

#include <fmt/format.h>

#include "core/day_slot.h"
#include "core/log.h"
#include "core/version.h"

namespace orv {

bool gf_writeMeta(pugi::xml_node node) {
    if (node.type() != pugi::node_element && node.type() != pugi::node_document) {
        return false;
    }
    const pugi::xml_node meta = node.append_child("meta");
    // The chain stops at the first failure, and entries already added stay in the node. If <meta>
    // could not be appended, its null handle fails the type check in the first call.
    return lf_appendMetaInfo(meta, author.name(), kProductName) &&
           lf_appendMetaInfo(meta, version.name(), g_programVersion.toString()) &&
           lf_appendMetaInfo(meta, date.name(), gf_utcDateText()) &&
           lf_appendMetaInfo(meta, copyright.name(), copyright.value());
}

bool lf_appendMetaInfo(pugi::xml_node meta, const std::string& name, const std::string& value) {
    if (meta.type() != pugi::node_element && meta.type() != pugi::node_document) {
        return false;
    }
    pugi::xml_node info = meta.append_child("info");
    if (!info) {
        return false;
    }
    pugi::xml_attribute nameAttribute = info.append_attribute("name");
    pugi::xml_attribute valueAttribute = info.append_attribute("value");
    if (!nameAttribute || !valueAttribute || !nameAttribute.set_value(name.c_str()) ||
        !valueAttribute.set_value(value.c_str())) {
        // Takes the half-filled entry out again, so a failure leaves no <info> without its name or
        // value.
        meta.remove_child(info);
        return false;
    }
    return true;
}

bool gf_readMeta(const pugi::xml_document& doc) {
    // If date is missing, author already holds the file's text, date becomes "" and version keeps
    // its former value.
    if (lf_readMetaInfo(doc, author) && lf_readMetaInfo(doc, date) && lf_readMetaInfo(doc, version)) {
        return true;
    }
    gf_writeLogWarning("meta data incorrect?");
    return false;
}

bool lf_readMetaInfo(const pugi::xml_document& doc, StringParameter& setting) {
    const pugi::xml_node info = doc.select_node(lf_metaXPath(setting.name()).c_str()).node();
    if (!info) {
        setting.set("");
        return false;
    }
    setting.set(info.attribute("value").as_string());
    return true;
}

// The name goes between single quotes unescaped, so it must not contain one.
std::string lf_metaXPath(const std::string& name) {
    return fmt::format("/meta/info[@name='{}']", name);
}

}  // namespace orv
