#pragma once
// The program's settings: one global object per setting, named by its key in "parameters.xml", with its
// default, range and, for the settings changed in the main window, the facts of its control. Reading and
// saving "parameters.xml" is in settings_file.cpp.
//
// Values may be read and written from any thread: bool, int and float values are atomic, string values are
// guarded by a small mutex per object and read as copies.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace orv {

// The window's side of the setting controls. The window installs its view once it exists; without one
// (no window yet, or a test) showing values and enabling controls only records the state. The settings
// call it without holding any lock of theirs, from any thread; the view carries the work to the window's
// own thread.
class ControlView {
  public:
    ControlView() = default;
    ControlView(const ControlView&) = delete;
    ControlView& operator=(const ControlView&) = delete;
    virtual ~ControlView();

    virtual void setChecked(std::uint16_t controlId, bool checked) = 0;
    virtual void showText(std::uint16_t controlId, const std::string& text) = 0;
    virtual void setEnabled(std::uint16_t controlId, bool enabled) = 0;
    // Repaints the controls strip of the window (the labels beside the fields).
    virtual void repaintControls() = 0;
};

// Installs the view (null: no window). The view must outlive every call made while it is installed.
void gf_setControlView(ControlView* view);

class Parameter {
  public:
    explicit Parameter(std::string name);
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;
    virtual ~Parameter();

    // The key in "parameters.xml"; for a button also its caption.
    [[nodiscard]] const std::string& name() const { return m_name; }

  private:
    const std::string m_name;
};

class BoolParameter : public Parameter {
  public:
    BoolParameter(std::string name, bool v);
    ~BoolParameter() override;

    [[nodiscard]] bool value() const { return m_value.load(); }
    void set(bool v) { m_value.store(v); }
    [[nodiscard]] bool defaultValue() const { return m_default; }
    void resetToDefault() { set(m_default); }

    // The value of the first element of this name in the document; the default when there is none.
    // Logs "<name>=<value>". True when the element exists.
    bool readXml(const pugi::xml_document& doc);
    // Appends the element with the default to `element` and resets the value to the default.
    bool appendDefault(pugi::xml_node element);
    void log() const;

  private:
    const bool m_default;
    std::atomic<bool> m_value;
};

class IntParameter : public Parameter {
  public:
    IntParameter(std::string name, std::int32_t defaultValue, std::int32_t minValue, std::int32_t maxValue);
    ~IntParameter() override;

    [[nodiscard]] std::int32_t value() const { return m_value.load(); }
    void set(std::int32_t v) { m_value.store(v); }
    [[nodiscard]] std::int32_t defaultValue() const { return m_default; }
    [[nodiscard]] std::int32_t min() const { return m_min; }
    [[nodiscard]] std::int32_t max() const { return m_max; }
    [[nodiscard]] std::int32_t clamped(std::int64_t v) const;
    void resetToDefault() { set(m_default); }

    // Like BoolParameter::readXml; the value read is clamped to the range, and "<name>=<value>" is
    // logged only when `logIt` is set.
    bool readXml(const pugi::xml_document& doc, bool logIt);
    bool appendDefault(pugi::xml_node element);
    void log() const;
    // Writes the current value into "parameters.xml" (load, change this one element, save).
    void save() const;

  private:
    const std::int32_t m_default;
    const std::int32_t m_min;
    const std::int32_t m_max;
    std::atomic<std::int32_t> m_value;
};

class FloatParameter : public Parameter {
  public:
    FloatParameter(std::string name, float defaultValue, float minValue, float maxValue);
    ~FloatParameter() override;

    [[nodiscard]] float value() const { return m_value.load(); }
    void set(float v) { m_value.store(v); }
    [[nodiscard]] float defaultValue() const { return m_default; }
    [[nodiscard]] float min() const { return m_min; }
    [[nodiscard]] float max() const { return m_max; }
    void resetToDefault() { set(m_default); }

  private:
    const float m_default;
    const float m_min;
    const float m_max;
    std::atomic<float> m_value;
};

class StringParameter : public Parameter {
  public:
    StringParameter(std::string name, std::string defaultValue);
    ~StringParameter() override;

    [[nodiscard]] std::string value() const;
    void set(std::string v);
    [[nodiscard]] const std::string& defaultValue() const { return m_default; }
    void resetToDefault() { set(m_default); }

    bool readXml(const pugi::xml_document& doc);
    // readXml for the livery and airport folders: logs only a folder that is set.
    bool readFolderXml(const pugi::xml_document& doc);
    bool appendDefault(pugi::xml_node element);
    // Removes the first element of this name from the document; logs "Parameter <name> removed" when
    // there was one. True when an element was removed.
    bool removeFromXml(pugi::xml_document& doc) const;
    void log() const;
    void save() const;
    void setAndSave(std::string v);

  private:
    const std::string m_default;
    mutable std::mutex m_mutex;  // guards m_value only; never held while another lock is taken
    std::string m_value;
};

// Marks the one edit setting that has a control id and a row but never a control of its own (MAX_FIT,
// which the hours field MAX_FIT_FL shows and edits).
struct NoControlTag {};
inline constexpr NoControlTag kNoControl{};

// The control of a setting in the main window: its child-window id (what a command carries), the y of its
// row in the client area, its x and width (0 for check boxes, which are always 12 x 12), and whether the
// control has been created and is enabled. The window creates the controls from these facts.
class ParameterControl {
  public:
    ParameterControl(std::uint16_t controlId, std::int32_t row, std::int32_t x, std::int32_t width,
                     bool enabledAtCreation);
    ParameterControl(std::uint16_t controlId, std::int32_t row, NoControlTag);
    ParameterControl(const ParameterControl&) = delete;
    ParameterControl& operator=(const ParameterControl&) = delete;
    virtual ~ParameterControl();

    [[nodiscard]] std::uint16_t controlId() const { return m_controlId; }
    [[nodiscard]] std::int32_t row() const { return m_row; }
    [[nodiscard]] std::int32_t x() const { return m_x; }
    [[nodiscard]] std::int32_t width() const { return m_width; }
    // False only for a setting that never gets a control.
    [[nodiscard]] bool ownsControl() const { return m_ownsControl; }

    // Set by the window when it has created (or destroyed) the control; ignored without a control.
    void setControlExists(bool exists);
    [[nodiscard]] bool controlExists() const { return m_exists.load(); }

    void enable() { setEnabled(true); }
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return m_enabled.load(); }

  protected:
    // The installed view when this control exists, else null.
    [[nodiscard]] ControlView* view() const;

  private:
    const std::uint16_t m_controlId;
    const std::int32_t m_row;
    const std::int32_t m_x;
    const std::int32_t m_width;
    const bool m_ownsControl;
    std::atomic<bool> m_exists{false};
    std::atomic<bool> m_enabled;
};

class CheckBoxParameter : public BoolParameter, public ParameterControl {
  public:
    CheckBoxParameter(std::string name, bool v, std::uint16_t controlId, std::int32_t row, std::int32_t x);
    ~CheckBoxParameter() override;

    // Sets the box's check mark to the value.
    void showValue() const;
};

class IntEditParameter : public IntParameter, public ParameterControl {
  public:
    IntEditParameter(std::string name, std::int32_t defaultValue, std::int32_t minValue,
                     std::int32_t maxValue, std::uint16_t controlId, std::int32_t row, std::int32_t x,
                     std::int32_t width);
    IntEditParameter(std::string name, std::int32_t defaultValue, std::int32_t minValue,
                     std::int32_t maxValue, std::uint16_t controlId, std::int32_t row, NoControlTag);
    ~IntEditParameter() override;

    // Writes the value into the field and repaints the controls strip.
    void showValue() const;
};

class FloatEditParameter : public FloatParameter, public ParameterControl {
  public:
    FloatEditParameter(std::string name, float defaultValue, float minValue, float maxValue,
                       std::uint16_t controlId, std::int32_t row, std::int32_t x, std::int32_t width);
    ~FloatEditParameter() override;

    // Writes the value as hours ("3", "2.5") into the field and repaints the controls strip.
    void showValue() const;
};

class TextParameter : public StringParameter, public ParameterControl {
  public:
    TextParameter(std::string name, std::string defaultValue, std::uint16_t controlId, std::int32_t row,
                  std::int32_t x, std::int32_t width);
    ~TextParameter() override;

    void showValue() const;
    void refreshControl() const { showValue(); }
};

// A push button: no value, its name is its caption.
class ButtonParameter : public Parameter, public ParameterControl {
  public:
    ButtonParameter(std::string caption, std::uint16_t controlId, std::int32_t row, std::int32_t x,
                    std::int32_t width);
    ~ButtonParameter() override;
};

// ---- The settings, in the order of their lists in "parameters.xml" ----

// List 1
extern BoolParameter RANDOM;
// List 2
extern CheckBoxParameter AEROWINX;
extern CheckBoxParameter AFG_AUTOMATIC;
extern CheckBoxParameter COLLISION_USER_AIR;
extern CheckBoxParameter COLLISION_USER_GND;
extern CheckBoxParameter COLLISION_LIVE_PARKED_GND;
extern CheckBoxParameter SUPPRESS_STUB;
extern CheckBoxParameter LOG;
extern CheckBoxParameter ALWAYS_ON_TOP;
extern CheckBoxParameter SCAN_LIVERIES;
extern CheckBoxParameter LIG_AUTOMATIC;
extern CheckBoxParameter LIG_PRIORITIZE;
extern CheckBoxParameter SCAN_AIRPORTS;
extern CheckBoxParameter LIGHT_AIRCRAFT;
extern CheckBoxParameter HELICOPTERS;
extern CheckBoxParameter HIGH_PERF_AIRCRAFT;
extern CheckBoxParameter NAV_LIGHTS_WHILE_PARKED;
extern CheckBoxParameter AUTO_RANGE;
extern CheckBoxParameter LEARN_SOFT;
extern CheckBoxParameter STRAIGHT_PBS_ONLY;
extern CheckBoxParameter PARK_SOFT;
extern CheckBoxParameter PARK_FAKE;
extern CheckBoxParameter WEEK;
extern CheckBoxParameter INITIAL_LOAD_ONLY;
extern CheckBoxParameter GUID_CHANGES;
// List 3
extern IntParameter CUSTOM_PARKING_PERCENTAGE;
extern IntParameter MAIN_WINDOW_X;
extern IntParameter MAIN_WINDOW_Y;
extern IntParameter LAST_EPOCH_TIME;
extern IntParameter HOLDING_THRESHOLD_METERS;
extern IntParameter MAX_HOLDING_MINUTES;
extern IntParameter P3D_VERSION;
// List 4
extern IntEditParameter MATCHING_DEPTH;
extern IntEditParameter LATERAL_RANGE;
extern IntEditParameter MAX_FIT;
extern IntEditParameter AUTO_RANGE_ABOVE_HEIGHT;
extern IntEditParameter MAX_LIVE;
// MAX_LIVE as the user set it (settings or the MAX_LIVE field), so that a per-airport MAX_LIVE can be undone.
extern std::atomic<std::int32_t> g_userMaxLive;
extern IntEditParameter AIRPORT_RANGE;
extern IntEditParameter AIRPORT_HEIGHT;
extern IntEditParameter CUSTOM_MAX_PARK;
// List 5
extern StringParameter PROGRAM_VERSION;
extern StringParameter SIM_INSTALL_PATH;
extern StringParameter PORT_NUMBER;
extern StringParameter lfolder0;
extern StringParameter lfolder1;
extern StringParameter lfolder2;
extern StringParameter lfolder3;
extern StringParameter lfolder4;
extern StringParameter lfolder5;
extern StringParameter lfolder6;
extern StringParameter lfolder7;
extern StringParameter lfolder8;
extern StringParameter lfolder9;
extern StringParameter afolder0;
extern StringParameter afolder1;
extern StringParameter afolder2;
extern StringParameter afolder3;
extern StringParameter afolder4;
extern StringParameter afolder5;
extern StringParameter afolder6;
extern StringParameter afolder7;
extern StringParameter afolder8;
extern StringParameter afolder9;
extern StringParameter PROGRAM_INSTALL_PATH;
extern TextParameter DESTINATION;
// List 6
extern TextParameter BLOCK_CALLSIGN;
// Never stored in "parameters.xml"
extern IntEditParameter parking_percentage;
extern FloatEditParameter MAX_FIT_FL;
extern TextParameter ALL_INSTALL_PATH;
extern ButtonParameter FLUSH_STATIC;  // "Flush static"
extern ButtonParameter UNBLOCK;       // "Unblock"
extern ButtonParameter RE_READ;       // "Re-read"
// The entries of the meta block of generated XML files
extern StringParameter author;
extern StringParameter date;
extern StringParameter version;
extern StringParameter copyright;

// The six lists handed to gf_readParameters: they fix the order of reading and of the elements in a new
// file. Every stored setting stands in exactly one of them.
extern const std::vector<BoolParameter*> g_plainBoolParameters;
extern const std::vector<CheckBoxParameter*> g_checkBoxParameters;
extern const std::vector<IntParameter*> g_plainIntParameters;
extern const std::vector<IntEditParameter*> g_intEditParameters;
extern const std::vector<StringParameter*> g_plainStringParameters;
extern const std::vector<TextParameter*> g_textParameters;

// The settings stored in "parameters.xml", in the order of the six lists.
const std::vector<Parameter*>& gf_storedParameters();
// Every setting object, stored or not, in the order above.
const std::vector<Parameter*>& gf_allParameters();
// Puts every setting back to its default (start of a test; the controls are not touched).
void gf_resetAllParametersToDefaults();

// ---- "parameters.xml" (settings_file.cpp) ----

// Reads "parameters.xml" into the settings of the six lists, adds missing settings to the file, or
// replaces a file that cannot be loaded by one with every setting at its default. Afterwards the check
// boxes and edit fields of the lists show the values.
void gf_readParameters(const std::vector<BoolParameter*>& plainBools,
                       const std::vector<CheckBoxParameter*>& checkBoxes,
                       const std::vector<IntParameter*>& plainInts,
                       const std::vector<IntEditParameter*>& intEdits,
                       const std::vector<StringParameter*>& plainStrings,
                       const std::vector<TextParameter*>& texts);

// Whether a plain string is a livery or airport folder (only stored while it holds a folder).
bool lf_isFolderParameter(const StringParameter& setting);

// /parameters/parameter[@name='<name>']
std::string gf_parameterXPath(const std::string& name);
// Append <parameter name="..." value="..."/> to a document or element; false when that is not possible.
bool gf_appendBoolParameter(pugi::xml_node element, const std::string& name, bool value);
bool gf_appendIntParameter(pugi::xml_node element, const std::string& name, std::int32_t value);
bool gf_appendStringParameter(pugi::xml_node element, const std::string& name, const std::string& value);

// Writes the setting's current value into "parameters.xml"; the check mark is the caller's.
void gf_saveBoolParameter(const BoolParameter& setting);

}  // namespace orv
