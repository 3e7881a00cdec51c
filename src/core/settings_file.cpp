// "parameters.xml": reading it into the settings at start-up, and the single saves of one setting.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/xml_file.h"

namespace orv {

namespace {

// Guards every load-change-save of "parameters.xml", so two threads saving different settings both keep
// their value. Taken first: a string setting's value mutex and the log's mutex may be taken inside it.
// No window call is made while it is held (the window thread may be waiting for it in a single save).
std::mutex g_parametersFileMutex;

constexpr const char* kParametersElement = "parameters";

std::string lf_boolText(bool value) {
    return value ? "true" : "false";
}

pugi::xml_node lf_firstParameter(const pugi::xml_document& doc, const std::string& name) {
    return doc.select_node(gf_parameterXPath(name).c_str()).node();
}

// A file that is missing, unreadable or not well-formed counts as not loaded and leaves an empty document.
bool lf_loadParametersFile(pugi::xml_document& doc, const std::string& path) {
    return gf_loadXmlFile(doc, path);
}

// The application-data folder may not exist yet at the very first start.
void lf_ensureParentFolder(const std::string& path) {
    std::error_code ignored;  // a folder that cannot be made shows up as a failed save
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
}

bool lf_appendParameter(pugi::xml_node element, const std::string& name, const std::string& valueText) {
    if (element.type() != pugi::node_element && element.type() != pugi::node_document) {
        return false;
    }
    pugi::xml_node child = element.append_child("parameter");
    if (!child) {
        return false;
    }
    pugi::xml_attribute nameAttribute = child.append_attribute("name");
    pugi::xml_attribute valueAttribute = child.append_attribute("value");
    if (!nameAttribute || !valueAttribute || !nameAttribute.set_value(name.c_str()) ||
        !valueAttribute.set_value(valueText.c_str())) {
        element.remove_child(child);
        return false;
    }
    return true;
}

void lf_logAppendFailure(const std::string& name, const std::string& currentText) {
    gf_writeLogString(
        fmt::format("{}adding init xml parameter {} with {} failed!", kWarningPrefix, name, currentText));
}

// Algorithm of every single save: load the file, set or add this one element, save it again.
void lf_saveOneParameter(const std::string& name, const std::string& valueText) {
    std::lock_guard lock(g_parametersFileMutex);
    const std::string path = g_parametersXmlPath;
    pugi::xml_document doc;
    pugi::xml_node parameters;
    if (lf_loadParametersFile(doc, path)) {
        parameters = doc.child(kParametersElement);
    }
    if (parameters) {
        pugi::xml_node element = lf_firstParameter(doc, name);
        if (element) {
            // An element without a value attribute gets one: leaving it alone would drop the change.
            pugi::xml_attribute value = element.attribute("value");
            if (!value) {
                value = element.append_attribute("value");
            }
            value.set_value(valueText.c_str());
        } else {
            lf_appendParameter(parameters, name, valueText);
        }
    } else {
        parameters = doc.append_child(kParametersElement);
        lf_appendParameter(parameters, name, valueText);
    }
    gf_writeLogString(fmt::format("{}={}", name, valueText));
    lf_ensureParentFolder(path);
    if (!gf_saveXmlAtomically(doc, path)) {
        gf_writeLogString("saving xml did not work?");
    }
}

}  // namespace

std::string gf_parameterXPath(const std::string& name) {
    return fmt::format("/{}/parameter[@name='{}']", kParametersElement, name);
}

bool gf_appendBoolParameter(pugi::xml_node element, const std::string& name, bool value) {
    return lf_appendParameter(element, name, lf_boolText(value));
}

bool gf_appendIntParameter(pugi::xml_node element, const std::string& name, std::int32_t value) {
    return lf_appendParameter(element, name, fmt::format("{}", value));
}

bool gf_appendStringParameter(pugi::xml_node element, const std::string& name, const std::string& value) {
    return lf_appendParameter(element, name, value);
}

bool lf_isFolderParameter(const StringParameter& setting) {
    const std::string& name = setting.name();
    return name.find("lfolder") != std::string::npos || name.find("afolder") != std::string::npos;
}

// ---- Bool ----

bool BoolParameter::readXml(const pugi::xml_document& doc) {
    const pugi::xml_node element = lf_firstParameter(doc, name());
    set(element ? element.attribute("value").as_bool() : m_default);
    log();
    return static_cast<bool>(element);
}

bool BoolParameter::appendDefault(pugi::xml_node element) {
    const bool appended = gf_appendBoolParameter(element, name(), m_default);
    if (!appended) {
        lf_logAppendFailure(name(), lf_boolText(value()));
    }
    set(m_default);
    log();
    return appended;
}

void BoolParameter::log() const {
    gf_writeLogString(fmt::format("{}={}", name(), lf_boolText(value())));
}

void gf_saveBoolParameter(const BoolParameter& setting) {
    lf_saveOneParameter(setting.name(), lf_boolText(setting.value()));
}

// ---- Int ----

bool IntParameter::readXml(const pugi::xml_document& doc, bool logIt) {
    const pugi::xml_node element = lf_firstParameter(doc, name());
    // The library's reading: optional sign, decimal or 0x digits, saturated at the int32 limits, 0 without
    // digits (also for a missing attribute); then the range applies.
    set(element ? clamped(element.attribute("value").as_int()) : m_default);
    if (logIt) {
        log();
    }
    return static_cast<bool>(element);
}

bool IntParameter::appendDefault(pugi::xml_node element) {
    const bool appended = gf_appendIntParameter(element, name(), m_default);
    if (!appended) {
        lf_logAppendFailure(name(), fmt::format("{}", value()));
    }
    set(m_default);
    log();
    return appended;
}

void IntParameter::log() const {
    gf_writeLogString(fmt::format("{}={}", name(), value()));
}

void IntParameter::save() const {
    lf_saveOneParameter(name(), fmt::format("{}", value()));
}

// ---- String ----

bool StringParameter::readXml(const pugi::xml_document& doc) {
    const pugi::xml_node element = lf_firstParameter(doc, name());
    set(element ? std::string(element.attribute("value").as_string()) : m_default);
    log();
    return static_cast<bool>(element);
}

bool StringParameter::readFolderXml(const pugi::xml_document& doc) {
    const pugi::xml_node element = lf_firstParameter(doc, name());
    set(element ? std::string(element.attribute("value").as_string()) : m_default);
    if (!value().empty()) {
        log();
    }
    return static_cast<bool>(element);
}

bool StringParameter::appendDefault(pugi::xml_node element) {
    const bool appended = gf_appendStringParameter(element, name(), m_default);
    if (!appended) {
        lf_logAppendFailure(name(), value());
    }
    set(m_default);
    log();
    return appended;
}

bool StringParameter::removeFromXml(pugi::xml_document& doc) const {
    pugi::xml_node element = lf_firstParameter(doc, name());
    if (!element || std::string_view(element.parent().name()) != kParametersElement) {
        return false;
    }
    element.parent().remove_child(element);
    gf_writeLogString(fmt::format("Parameter {} removed", name()));
    return true;
}

void StringParameter::log() const {
    gf_writeLogString(fmt::format("{}={}", name(), value()));
}

void StringParameter::save() const {
    lf_saveOneParameter(name(), value());
}

void StringParameter::setAndSave(std::string v) {
    set(std::move(v));
    save();
}

// ---- The whole file ----

void gf_readParameters(const std::vector<BoolParameter*>& plainBools,
                       const std::vector<CheckBoxParameter*>& checkBoxes,
                       const std::vector<IntParameter*>& plainInts,
                       const std::vector<IntEditParameter*>& intEdits,
                       const std::vector<StringParameter*>& plainStrings,
                       const std::vector<TextParameter*>& texts) {
    gf_writeLogString(gf_bannerLine(70, 0, true, false, "parameters"));
    {
        std::lock_guard lock(g_parametersFileMutex);
        const std::string path = g_parametersXmlPath;
        lf_ensureParentFolder(path);
        pugi::xml_document doc;
        if (!lf_loadParametersFile(doc, path)) {
            gf_writeLogString(path + " not found, default values taken:");
            const pugi::xml_node parameters = doc.append_child(kParametersElement);
            for (BoolParameter* p : plainBools) {
                p->appendDefault(parameters);
            }
            for (CheckBoxParameter* p : checkBoxes) {
                p->appendDefault(parameters);
            }
            for (IntParameter* p : plainInts) {
                p->appendDefault(parameters);
            }
            for (IntEditParameter* p : intEdits) {
                p->appendDefault(parameters);
            }
            // A folder is written only once the user has set one.
            for (StringParameter* p : plainStrings) {
                if (!lf_isFolderParameter(*p)) {
                    p->appendDefault(parameters);
                }
            }
            for (TextParameter* p : texts) {
                p->appendDefault(parameters);
            }
        } else {
            gf_writeLogString(fmt::format("from \"{}\"", path));
            // A missing setting goes, with its default, into the first top-level "parameters" element.
            auto addWhenMissing = [&doc](bool found, auto* setting) {
                if (!found) {
                    if (const pugi::xml_node parameters = doc.child(kParametersElement)) {
                        setting->appendDefault(parameters);
                    }
                }
            };
            for (BoolParameter* p : plainBools) {
                addWhenMissing(p->readXml(doc), p);
            }
            for (CheckBoxParameter* p : checkBoxes) {
                addWhenMissing(p->readXml(doc), p);
            }
            for (IntParameter* p : plainInts) {
                addWhenMissing(p->readXml(doc, true), p);
            }
            for (IntEditParameter* p : intEdits) {
                addWhenMissing(p->readXml(doc, true), p);
            }
            for (StringParameter* p : plainStrings) {
                if (lf_isFolderParameter(*p)) {
                    p->readFolderXml(doc);
                    if (p->value().empty()) {
                        p->removeFromXml(doc);
                    }
                } else {
                    addWhenMissing(p->readXml(doc), p);
                }
            }
            for (TextParameter* p : texts) {
                addWhenMissing(p->readXml(doc), p);
            }
        }
        gf_reportXmlSave(doc, path);
    }
    // The controls are brought up to date only after the file lock is released: the window thread may be
    // waiting for that lock in a single save while this thread waits for the window.
    for (const CheckBoxParameter* p : checkBoxes) {
        p->showValue();
    }
    for (const IntEditParameter* p : intEdits) {
        p->showValue();
    }
    for (const TextParameter* p : texts) {
        p->showValue();
    }
    gf_writeLogString(gf_bannerLine(70, 10, false, true, ""));
}

}  // namespace orv
