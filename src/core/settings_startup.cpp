/*
 * Brings the settings into use in a fixed order. The stored values must be read first, because
 * both the version comparison and the traffic radius work from them.
 */
#include "core/settings_startup.h"

#include <cstdint>

#include <fmt/format.h>

#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "core/traffic_radius.h"
#include "core/version.h"

namespace orv {

namespace {

// The value is set first, since saving and showing both take it from the parameter.
void lf_switchScanOn(CheckBoxParameter& scan) {
    scan.set(true);
    gf_saveBoolParameter(scan);
    scan.showValue();
}

}  // namespace

void lf_initParameters() {
    gf_readParameters(g_plainBoolParameters, g_checkBoxParameters, g_plainIntParameters, g_intEditParameters,
                      g_plainStringParameters, g_textParameters);
    lf_checkVersionUpdate();
    gf_trafficRadiusFromSetting();
}

void lf_checkVersionUpdate() {
    const std::string running = g_programVersion.toString();
    if (PROGRAM_VERSION.value() == PROGRAM_VERSION.defaultValue()) {
        PROGRAM_VERSION.setAndSave(running);
        return;
    }
    // Parsed before the value is overwritten below, so the old version remains for the comparison
    // and the log.
    const Version stored = gf_parseVersion(PROGRAM_VERSION.value());
    if (stored != g_programVersion) {
        PROGRAM_VERSION.setAndSave(running);
    }
    // An older running version has been recorded above but ends here.
    if (stored >= g_programVersion) {
        return;
    }
    gf_writeLogString(fmt::format("This is a version update from {} -> {}", stored.toString(), running));
    gf_removeFileIfExists(kInstallerFileName);
    lf_switchScanOn(SCAN_LIVERIES);
    lf_switchScanOn(SCAN_AIRPORTS);
}

}  // namespace orv
