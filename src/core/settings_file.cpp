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

// A settings file that is there but cannot be read is the user's settings all the same: it is kept as
// "<file>.bad" (replacing an older one) before a new file takes its name. False when it stays where it is,
// so that nothing may be written over it.
bool lf_keepUnreadableFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return true;
    }
    const std::string kept = path + ".bad";
    std::filesystem::remove(kept, ec);
    std::filesystem::rename(path, kept, ec);
    if (ec) {
        gf_writeLogWarning(fmt::format("{} cannot be read and cannot be kept as {}: {}; it is not replaced",
                                       path, kept, ec.message()));
        return false;
    }
    gf_writeLogWarning(fmt::format("{} cannot be read, kept as {}", path, kept));
    return true;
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
        // A document that failed to load is empty.
        if (!doc.first_child() && !lf_keepUnreadableFile(path)) {
            return;
        }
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

namespace {

// The six lists of gf_readParameters: their order is the order of reading and of the elements of a new
// file.
struct ParameterLists {
    const std::vector<BoolParameter*>& plainBools;
    const std::vector<CheckBoxParameter*>& checkBoxes;
    const std::vector<IntParameter*>& plainInts;
    const std::vector<IntEditParameter*>& intEdits;
    const std::vector<StringParameter*>& plainStrings;
    const std::vector<TextParameter*>& texts;
};

void lf_logOpeningBanner() {
    gf_writeLogString(gf_bannerLine(70, 0, true, false, "parameters"));
}

void lf_logClosingBanner() {
    gf_writeLogString(gf_bannerLine(70, 10, false, true, ""));
}

// A file that could not be loaded: every stored setting at its default goes into a new "parameters"
// element. A folder is written only once the user has set one.
void lf_takeDefaults(pugi::xml_document& doc, const std::string& path, const ParameterLists& lists) {
    gf_writeLogString(path + " not found, default values taken:");
    const pugi::xml_node parameters = doc.append_child(kParametersElement);
    for (BoolParameter* p : lists.plainBools) {
        p->appendDefault(parameters);
    }
    for (CheckBoxParameter* p : lists.checkBoxes) {
        p->appendDefault(parameters);
    }
    for (IntParameter* p : lists.plainInts) {
        p->appendDefault(parameters);
    }
    for (IntEditParameter* p : lists.intEdits) {
        p->appendDefault(parameters);
    }
    for (StringParameter* p : lists.plainStrings) {
        if (!lf_isFolderParameter(*p)) {
            p->appendDefault(parameters);
        }
    }
    for (TextParameter* p : lists.texts) {
        p->appendDefault(parameters);
    }
}

// A setting the file lacks goes, with its default, into the first top-level "parameters" element; a
// document without one gets nothing.
template <typename Setting>
void lf_addWhenMissing(const pugi::xml_document& doc, bool found, Setting& setting) {
    if (found) {
        return;
    }
    if (const pugi::xml_node parameters = doc.child(kParametersElement)) {
        setting.appendDefault(parameters);
    }
}

// A folder that is not set has no element: a missing one is not added and an empty one is removed.
void lf_readFolder(pugi::xml_document& doc, StringParameter& folder) {
    folder.readFolderXml(doc);
    if (folder.value().empty()) {
        folder.removeFromXml(doc);
    }
}

// A file that loaded: every setting takes its stored value, or its default when the file lacks it.
void lf_readStoredValues(pugi::xml_document& doc, const std::string& path, const ParameterLists& lists) {
    gf_writeLogString(fmt::format("from \"{}\"", path));
    for (BoolParameter* p : lists.plainBools) {
        lf_addWhenMissing(doc, p->readXml(doc), *p);
    }
    for (CheckBoxParameter* p : lists.checkBoxes) {
        lf_addWhenMissing(doc, p->readXml(doc), *p);
    }
    for (IntParameter* p : lists.plainInts) {
        lf_addWhenMissing(doc, p->readXml(doc, true), *p);
    }
    for (IntEditParameter* p : lists.intEdits) {
        lf_addWhenMissing(doc, p->readXml(doc, true), *p);
    }
    for (StringParameter* p : lists.plainStrings) {
        if (lf_isFolderParameter(*p)) {
            lf_readFolder(doc, *p);
        } else {
            lf_addWhenMissing(doc, p->readXml(doc), *p);
        }
    }
    for (TextParameter* p : lists.texts) {
        lf_addWhenMissing(doc, p->readXml(doc), *p);
    }
}

// The whole load-read-save under the file lock; the save holds what was added and no longer holds an
// empty folder.
void lf_readOrCreateFile(const ParameterLists& lists) {
    std::lock_guard lock(g_parametersFileMutex);
    const std::string path = g_parametersXmlPath;
    lf_ensureParentFolder(path);
    pugi::xml_document doc;
    if (lf_loadParametersFile(doc, path)) {
        lf_readStoredValues(doc, path, lists);
    } else {
        const bool keptAside = lf_keepUnreadableFile(path);
        lf_takeDefaults(doc, path, lists);
        if (!keptAside) {
            return;  // the defaults hold for this run; the file stays as it was
        }
    }
    gf_reportXmlSave(doc, path);
}

// Only after the file lock is released: the window thread may be waiting for that lock in a single save
// while this thread waits for the window.
void lf_showValuesInControls(const ParameterLists& lists) {
    for (const CheckBoxParameter* p : lists.checkBoxes) {
        p->showValue();
    }
    for (const IntEditParameter* p : lists.intEdits) {
        p->showValue();
    }
    for (const TextParameter* p : lists.texts) {
        p->showValue();
    }
}

}  // namespace

void gf_readParameters(const std::vector<BoolParameter*>& plainBools,
                       const std::vector<CheckBoxParameter*>& checkBoxes,
                       const std::vector<IntParameter*>& plainInts,
                       const std::vector<IntEditParameter*>& intEdits,
                       const std::vector<StringParameter*>& plainStrings,
                       const std::vector<TextParameter*>& texts) {
    const ParameterLists lists{plainBools, checkBoxes, plainInts, intEdits, plainStrings, texts};
    lf_logOpeningBanner();
    lf_readOrCreateFile(lists);
    lf_showValuesInControls(lists);
    lf_logClosingBanner();
}

}  // namespace orv
