/*
 * Defines the program's settings as global objects, each with a name and most with a default, and
 * ties some of them to controls of the window. A setting with a control joins a value class with
 * ParameterControl, and its showValue passes the value to the registered ControlView by control
 * id. view() decides whether there is anything to update, so values can be used before the window
 * exists. The vectors after the table group the objects by type, and the two list functions join
 * the groups for code that handles all settings alike.
 */
#include "core/settings.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/text.h"

namespace orv {

namespace {

// The one view shared by all controls, null until one is set. It is atomic because view() may read
// it while another thread replaces it.
std::atomic<ControlView*> g_controlView{nullptr};

}  // namespace

ControlView::~ControlView() = default;

// The view is not owned: nothing here deletes it. It has to outlive any call already made through
// it, since storing null stops only later lookups.
void gf_setControlView(ControlView* view) {
    g_controlView.store(view);
}

Parameter::Parameter(std::string name) : m_name(std::move(name)) {}
Parameter::~Parameter() = default;

BoolParameter::BoolParameter(std::string name, bool v)
    : Parameter(std::move(name)), m_default(v), m_value(v) {}
BoolParameter::~BoolParameter() = default;

IntParameter::IntParameter(std::string name, std::int32_t defaultValue, std::int32_t minValue,
                           std::int32_t maxValue)
    : Parameter(std::move(name)),
      m_default(defaultValue),
      m_min(minValue),
      m_max(maxValue),
      m_value(defaultValue) {}
IntParameter::~IntParameter() = default;

// The value comes in as 64 bits and is narrowed only after clamping, so a large number ends at the
// limit instead of wrapping. With limits 2 and 100, 5,000,000,000 gives 100 and -7 gives 2. m_min
// must not exceed m_max.
std::int32_t IntParameter::clamped(std::int64_t v) const {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, m_min, m_max));
}

FloatParameter::FloatParameter(std::string name, float defaultValue, float minValue, float maxValue)
    : Parameter(std::move(name)),
      m_default(defaultValue),
      m_min(minValue),
      m_max(maxValue),
      m_value(defaultValue) {}
FloatParameter::~FloatParameter() = default;

// m_value is copied from m_default, not from the parameter, which has been moved from by then.
// This relies on m_default being declared before m_value.
StringParameter::StringParameter(std::string name, std::string defaultValue)
    : Parameter(std::move(name)), m_default(std::move(defaultValue)), m_value(m_default) {}
StringParameter::~StringParameter() = default;

// The copy is made under the lock, so the caller can use the text for as long as it likes while
// another thread calls set().
std::string StringParameter::value() const {
    std::lock_guard lock(m_mutex);
    return m_value;
}

// The caller's text is already in v when the lock is taken, so only a move happens while it is
// held.
void StringParameter::set(std::string v) {
    std::lock_guard lock(m_mutex);
    m_value = std::move(v);
}

// Describes a setting that has a control of its own. The control still counts as missing for
// view() until setControlExists(true) is called.
ParameterControl::ParameterControl(std::uint16_t controlId, std::int32_t row, std::int32_t x,
                                   std::int32_t width, bool enabledAtCreation)
    : m_controlId(controlId),
      m_row(row),
      m_x(x),
      m_width(width),
      m_ownsControl(true),
      m_enabled(enabledAtCreation) {}

// For a setting that keeps an id and a row but has no control. With m_ownsControl false, view()
// gives null for good, so its updates do nothing.
ParameterControl::ParameterControl(std::uint16_t controlId, std::int32_t row, NoControlTag)
    : m_controlId(controlId), m_row(row), m_x(0), m_width(0), m_ownsControl(false), m_enabled(false) {}

ParameterControl::~ParameterControl() = default;

void ParameterControl::setControlExists(bool exists) {
    // A setting without a control stays at false even if a caller loops over all of them with
    // true.
    m_exists.store(exists && m_ownsControl);
}

void ParameterControl::setEnabled(bool enabled) {
    // The state is stored first and whether or not there is a view, so it is not lost when the
    // control does not exist yet.
    m_enabled.store(enabled);
    if (ControlView* v = view()) {
        v->setEnabled(m_controlId, enabled);
    }
}

// Null when this control does not exist or no view is set. Callers fetch the pointer once and test
// that copy, because a second call could give another answer.
ControlView* ParameterControl::view() const {
    return m_exists.load() ? g_controlView.load() : nullptr;
}

// Check boxes have no width in the table, so 0 is passed, and they start enabled. The edit fields
// and buttons below start disabled and need setEnabled(true).
CheckBoxParameter::CheckBoxParameter(std::string name, bool v, std::uint16_t controlId, std::int32_t row,
                                     std::int32_t x)
    : BoolParameter(std::move(name), v), ParameterControl(controlId, row, x, 0, true) {}
CheckBoxParameter::~CheckBoxParameter() = default;

void CheckBoxParameter::showValue() const {
    if (ControlView* v = view()) {
        v->setChecked(controlId(), value());
    }
}

IntEditParameter::IntEditParameter(std::string name, std::int32_t defaultValue, std::int32_t minValue,
                                   std::int32_t maxValue, std::uint16_t controlId, std::int32_t row,
                                   std::int32_t x, std::int32_t width)
    : IntParameter(std::move(name), defaultValue, minValue, maxValue),
      ParameterControl(controlId, row, x, width, false) {}

// The tag takes the place of x and width and selects the ParameterControl constructor without a
// control; range and default work as in the other form.
IntEditParameter::IntEditParameter(std::string name, std::int32_t defaultValue, std::int32_t minValue,
                                   std::int32_t maxValue, std::uint16_t controlId, std::int32_t row,
                                   NoControlTag noControl)
    : IntParameter(std::move(name), defaultValue, minValue, maxValue),
      ParameterControl(controlId, row, noControl) {}

IntEditParameter::~IntEditParameter() = default;

// The text is handed over before the repaint is asked for, so that the repaint can show the new
// value. The float and text versions keep the same order.
void IntEditParameter::showValue() const {
    if (ControlView* v = view()) {
        v->showText(controlId(), fmt::format("{}", value()));
        v->repaintControls();
    }
}

FloatEditParameter::FloatEditParameter(std::string name, float defaultValue, float minValue, float maxValue,
                                       std::uint16_t controlId, std::int32_t row, std::int32_t x,
                                       std::int32_t width)
    : FloatParameter(std::move(name), defaultValue, minValue, maxValue),
      ParameterControl(controlId, row, x, width, false) {}
FloatEditParameter::~FloatEditParameter() = default;

void FloatEditParameter::showValue() const {
    if (ControlView* v = view()) {
        v->showText(controlId(), gf_floatText(value()));
        v->repaintControls();
    }
}

TextParameter::TextParameter(std::string name, std::string defaultValue, std::uint16_t controlId,
                             std::int32_t row, std::int32_t x, std::int32_t width)
    : StringParameter(std::move(name), std::move(defaultValue)),
      ParameterControl(controlId, row, x, width, false) {}
TextParameter::~TextParameter() = default;

void TextParameter::showValue() const {
    if (ControlView* v = view()) {
        v->showText(controlId(), value());  // a copy: no settings lock is held during the window call
        v->repaintControls();
    }
}

// A button has no value: the Parameter name holds its caption. It belongs to none of the value
// classes, which is why the reset to defaults passes over it.
ButtonParameter::ButtonParameter(std::string caption, std::uint16_t controlId, std::int32_t row,
                                 std::int32_t x, std::int32_t width)
    : Parameter(std::move(caption)), ParameterControl(controlId, row, x, width, false) {}
ButtonParameter::~ButtonParameter() = default;

// ---- The table of settings ----
// Check boxes: name, default, control id, row, x. Edit fields and buttons add the width.

BoolParameter RANDOM("RANDOM", true);

// The view finds a control by its id alone, so each id in the table must be unique, across edit
// fields and buttons too. Rows lie 28 apart, from 119 to 371; the buttons use 2 less than the
// fields of their row, such as 257 beside 259.
CheckBoxParameter AEROWINX("AEROWINX", false, 32775, 203, 652);
CheckBoxParameter AFG_AUTOMATIC("AFG_AUTOMATIC", true, 32803, 175, 217);
CheckBoxParameter COLLISION_USER_AIR("COLLISION_USER_AIR", true, 32833, 287, 323);
CheckBoxParameter COLLISION_USER_GND("COLLISION_USER_GND", true, 32834, 287, 217);
CheckBoxParameter COLLISION_LIVE_PARKED_GND("COLLISION_LIVE_PARKED_GND", false, 32835, 287, 430);
CheckBoxParameter SUPPRESS_STUB("SUPPRESS_STUB", true, 32801, 147, 536);
CheckBoxParameter LOG("LOG", true, 32779, 147, 652);
CheckBoxParameter ALWAYS_ON_TOP("ALWAYS_ON_TOP", false, 32771, 147, 748);
CheckBoxParameter SCAN_LIVERIES("SCAN_LIVERIES", true, 32797, 147, 5);
CheckBoxParameter LIG_AUTOMATIC("LIG_AUTOMATIC", true, 32798, 147, 217);
CheckBoxParameter LIG_PRIORITIZE("LIG_PRIORITIZE", false, 32799, 147, 430);
CheckBoxParameter SCAN_AIRPORTS("SCAN_AIRPORTS", true, 32802, 175, 5);
CheckBoxParameter LIGHT_AIRCRAFT("LIGHT_AIRCRAFT", true, 32809, 203, 323);
CheckBoxParameter HELICOPTERS("HELICOPTERS", true, 32810, 203, 430);
CheckBoxParameter HIGH_PERF_AIRCRAFT("HIGH_PERF_AIRCRAFT", true, 32811, 203, 536);
CheckBoxParameter NAV_LIGHTS_WHILE_PARKED("NAV_LIGHTS_WHILE_PARKED", true, 32778, 175, 652);
CheckBoxParameter AUTO_RANGE("AUTO_RANGE", true, 32819, 231, 323);
CheckBoxParameter LEARN_SOFT("LEARN_SOFT", true, 32777, 175, 748);
CheckBoxParameter STRAIGHT_PBS_ONLY("STRAIGHT_PBS_ONLY", false, 32856, 315, 652);
CheckBoxParameter PARK_SOFT("PARK_SOFT", true, 32851, 371, 151);
CheckBoxParameter PARK_FAKE("PARK_FAKE", false, 32852, 371, 5);
CheckBoxParameter WEEK("WEEK", false, 32854, 371, 71);
CheckBoxParameter INITIAL_LOAD_ONLY("INITIAL_LOAD_ONLY", false, 32850, 371, 430);
CheckBoxParameter GUID_CHANGES("GUID_CHANGES", true, 32773, 203, 748);

// The default -1 is also the minimum, so clamped() lets it through, while -2 becomes -1. MAX_LIVE
// and CUSTOM_MAX_PARK have the same lower limit.
IntParameter CUSTOM_PARKING_PERCENTAGE("CUSTOM_PARKING_PERCENTAGE", -1, -1, 100);
IntParameter MAIN_WINDOW_X("MAIN_WINDOW_X", 400, -30000, 30000);
IntParameter MAIN_WINDOW_Y("MAIN_WINDOW_Y", 20, -30000, 30000);
// The upper limit is the largest 32-bit signed value, so clamped() cuts off later times instead of
// letting them turn negative.
IntParameter LAST_EPOCH_TIME("LAST_EPOCH_TIME", 0, 0, 2147483647);
IntParameter HOLDING_THRESHOLD_METERS("HOLDING_THRESHOLD_METERS", 250, 10, 4000);
IntParameter MAX_HOLDING_MINUTES("MAX_HOLDING_MINUTES", 20, 1, 60);
IntParameter P3D_VERSION("P3D_VERSION", 5, 5, 6);

IntEditParameter MATCHING_DEPTH("MATCHING_DEPTH", 4, 1, 4, 32808, 203, 217, 24);
IntEditParameter LATERAL_RANGE("LATERAL_RANGE", 40, 2, 100, 32818, 231, 217, 34);
// Has an id and a row but no control, so showValue does nothing for it. It is in the stored list,
// while MAX_FIT_FL, which has an edit field, is only in the full one.
IntEditParameter MAX_FIT("MAX_FIT", 47, 0, 47, 32853, 371, kNoControl);
IntEditParameter AUTO_RANGE_ABOVE_HEIGHT("AUTO_RANGE_ABOVE_HEIGHT", 49000, 18000, 49000, 32820, 231, 455, 50);
IntEditParameter MAX_LIVE("MAX_LIVE", -1, -1, 300, 32821, 315, 601, 34);
// MAX_LIVE's default until the settings are read.
std::atomic<std::int32_t> g_userMaxLive{-1};
IntEditParameter AIRPORT_RANGE("AIRPORT_RANGE", 20, 8, 30, 32841, 343, 353, 34);
IntEditParameter AIRPORT_HEIGHT("AIRPORT_HEIGHT", 18000, 2000, 45000, 32842, 343, 566, 50);
IntEditParameter CUSTOM_MAX_PARK("CUSTOM_MAX_PARK", -1, -1, 500, 32865, 315, 353, 34);

StringParameter PROGRAM_VERSION("PROGRAM_VERSION", "");
StringParameter SIM_INSTALL_PATH("SIM_INSTALL_PATH", "");
// Kept as text, so no range is applied to it here.
StringParameter PORT_NUMBER("PORT_NUMBER", "10747");
StringParameter lfolder0("lfolder0", "");
StringParameter lfolder1("lfolder1", "");
StringParameter lfolder2("lfolder2", "");
StringParameter lfolder3("lfolder3", "");
StringParameter lfolder4("lfolder4", "");
StringParameter lfolder5("lfolder5", "");
StringParameter lfolder6("lfolder6", "");
StringParameter lfolder7("lfolder7", "");
StringParameter lfolder8("lfolder8", "");
StringParameter lfolder9("lfolder9", "");
StringParameter afolder0("afolder0", "");
StringParameter afolder1("afolder1", "");
StringParameter afolder2("afolder2", "");
StringParameter afolder3("afolder3", "");
StringParameter afolder4("afolder4", "");
StringParameter afolder5("afolder5", "");
StringParameter afolder6("afolder6", "");
StringParameter afolder7("afolder7", "");
StringParameter afolder8("afolder8", "");
StringParameter afolder9("afolder9", "");
StringParameter PROGRAM_INSTALL_PATH("PROGRAM_INSTALL_PATH", "");
// Has an edit field but is listed with the plain strings below, not with g_textParameters.
TextParameter DESTINATION("DESTINATION", "", 32840, 343, 217, 50);

TextParameter BLOCK_CALLSIGN("BLOCK_CALLSIGN", "", 32828, 259, 217, 100);

// This setting and the two after it have controls but are left out of the stored list;
// gf_allParameters adds them.
IntEditParameter parking_percentage("parking_percentage", 30, 0, 100, 32848, 371, 323, 34);
FloatEditParameter MAX_FIT_FL("MAX_FIT_FL", 24.0F, 0.5F, 24.0F, 32855, 371, 566, 24);
TextParameter ALL_INSTALL_PATH("ALL_INSTALL_PATH", "", 32788, 119, 111, 1200);
ButtonParameter FLUSH_STATIC("Flush static", 32858, 369, 758, 90);
ButtonParameter UNBLOCK("Unblock", 32829, 257, 323, 70);
ButtonParameter RE_READ("Re-read", 32838, 341, 758, 90);

// The names of these four are also the entry names in the meta block, so renaming one changes what
// is written to and looked for in the XML files.
StringParameter author("author", "");
StringParameter date("date", "");
StringParameter version("version", "");
// The only one of the four with a default text, since the meta block takes this value as it
// stands. The reset brings it back.
StringParameter copyright("copyright", "Copyright (c) 2026 Velmora_P3D developers. All rights reserved.");

// From here on the settings are grouped by type for loops over them. The vectors hold addresses
// only, so they follow every later change of a value. A new setting must be entered in one group,
// or in gf_allParameters, or the reset will miss it.
const std::vector<BoolParameter*> g_plainBoolParameters{&RANDOM};

const std::vector<CheckBoxParameter*> g_checkBoxParameters{&AEROWINX,
                                                           &AFG_AUTOMATIC,
                                                           &COLLISION_USER_AIR,
                                                           &COLLISION_USER_GND,
                                                           &COLLISION_LIVE_PARKED_GND,
                                                           &SUPPRESS_STUB,
                                                           &LOG,
                                                           &ALWAYS_ON_TOP,
                                                           &SCAN_LIVERIES,
                                                           &LIG_AUTOMATIC,
                                                           &LIG_PRIORITIZE,
                                                           &SCAN_AIRPORTS,
                                                           &LIGHT_AIRCRAFT,
                                                           &HELICOPTERS,
                                                           &HIGH_PERF_AIRCRAFT,
                                                           &NAV_LIGHTS_WHILE_PARKED,
                                                           &AUTO_RANGE,
                                                           &LEARN_SOFT,
                                                           &STRAIGHT_PBS_ONLY,
                                                           &PARK_SOFT,
                                                           &PARK_FAKE,
                                                           &WEEK,
                                                           &INITIAL_LOAD_ONLY,
                                                           &GUID_CHANGES};

const std::vector<IntParameter*> g_plainIntParameters{
    &CUSTOM_PARKING_PERCENTAGE, &MAIN_WINDOW_X,       &MAIN_WINDOW_Y, &LAST_EPOCH_TIME,
    &HOLDING_THRESHOLD_METERS,  &MAX_HOLDING_MINUTES, &P3D_VERSION};

const std::vector<IntEditParameter*> g_intEditParameters{
    &MATCHING_DEPTH, &LATERAL_RANGE, &MAX_FIT,        &AUTO_RANGE_ABOVE_HEIGHT,
    &MAX_LIVE,       &AIRPORT_RANGE, &AIRPORT_HEIGHT, &CUSTOM_MAX_PARK};

// DESTINATION fits here because a TextParameter is a StringParameter as well. Adding it to
// g_textParameters too would put it in the stored list twice.
const std::vector<StringParameter*> g_plainStringParameters{
    &PROGRAM_VERSION, &SIM_INSTALL_PATH, &PORT_NUMBER, &lfolder0, &lfolder1, &lfolder2,
    &lfolder3,        &lfolder4,         &lfolder5,    &lfolder6, &lfolder7, &lfolder8,
    &lfolder9,        &afolder0,         &afolder1,    &afolder2, &afolder3, &afolder4,
    &afolder5,        &afolder6,         &afolder7,    &afolder8, &afolder9, &PROGRAM_INSTALL_PATH,
    &DESTINATION};

// Loops over this group reach BLOCK_CALLSIGN alone; the other text fields have to be handled by
// name or through another list.
const std::vector<TextParameter*> g_textParameters{&BLOCK_CALLSIGN};

const std::vector<Parameter*>& gf_storedParameters() {
    // Built on first use, so callers in other translation units never see it half-made.
    static const std::vector<Parameter*> stored = [] {
        std::vector<Parameter*> list;
        // A generic lambda, because the groups hold different pointer types; each pointer is
        // converted to Parameter* as it is inserted. The order of the calls below is the order of
        // the list.
        auto addAll = [&list](const auto& group) { list.insert(list.end(), group.begin(), group.end()); };
        addAll(g_plainBoolParameters);
        addAll(g_checkBoxParameters);
        addAll(g_plainIntParameters);
        addAll(g_intEditParameters);
        addAll(g_plainStringParameters);
        addAll(g_textParameters);
        return list;
    }();
    return stored;
}

const std::vector<Parameter*>& gf_allParameters() {
    static const std::vector<Parameter*> all = [] {
        // Starts from a copy, so the stored list stays as it is and its entries come first here.
        // The 66 stored settings and the 10 added ones make 76.
        std::vector<Parameter*> list = gf_storedParameters();
        list.insert(list.end(), {&parking_percentage, &MAX_FIT_FL, &ALL_INSTALL_PATH, &FLUSH_STATIC, &UNBLOCK,
                                 &RE_READ, &author, &date, &version, &copyright});
        return list;
    }();
    return all;
}

// Finds the value class of each setting at run time. The casts also match derived classes, so a
// CheckBoxParameter is reset as a BoolParameter, and since no setting has two value classes, the
// order of the tests does not matter. g_userMaxLive is not a Parameter, so this loop does not
// reach it.
void gf_resetAllParametersToDefaults() {
    for (Parameter* p : gf_allParameters()) {
        if (auto* b = dynamic_cast<BoolParameter*>(p)) {
            b->resetToDefault();
        } else if (auto* i = dynamic_cast<IntParameter*>(p)) {
            i->resetToDefault();
        } else if (auto* f = dynamic_cast<FloatParameter*>(p)) {
            f->resetToDefault();
        } else if (auto* s = dynamic_cast<StringParameter*>(p)) {
            s->resetToDefault();
        }
    }
}

}  // namespace orv
