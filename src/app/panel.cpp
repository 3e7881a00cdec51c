// The panel: everything the window shows besides its controls, drawn on each paint from g_mainWindow.
#include "app/panel.h"

#include <array>
#include <mutex>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "airports/services.h"
#include "app/main_window.h"
#include "core/folders.h"
#include "core/installation.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/text.h"
#include "core/version.h"

namespace orv {

namespace {

// The colours of the strips, the boxes and the lines.
constexpr ui::Color kRedBrush{255, 0, 0};            // error strip, boxes of a missing connection
constexpr ui::Color kLightBlueBrush{153, 204, 255};  // background of the controls strip
constexpr ui::Color kBlackBrush{0, 0, 0};            // title, Sim/RT and park-airport strips
// The same value as kTextGreen, so a green text would vanish on a strip filled with it;
// lf_paintStatusStrip writes its texts there in yellow.
constexpr ui::Color kGreenBrush{50, 205, 50};        // status strip, boxes of a working connection
constexpr ui::Color kBlackPen{0, 0, 0};              // grid lines
constexpr ui::Color kWhitePen{255, 255, 255};        // strip borders
// The horizontal lines of the controls strip.
constexpr std::array<std::array<ui::Point, 2>, 7> kGridLines{{{{{0, 140}, {880, 140}}},
                                                              {{{0, 168}, {642, 168}}},
                                                              {{{0, 196}, {642, 196}}},
                                                              {{{0, 224}, {642, 224}}},
                                                              {{{0, 252}, {642, 252}}},
                                                              {{{0, 280}, {642, 280}}},
                                                              {{{0, 308}, {880, 308}}}}};

// The title strip's notice.
constexpr const char* kNotice = "(c) 2026 Velmora_P3D developers";

// Two boxes of 28 by 82 pixels that share the edge x = 425 and fit between the white borders at y
// = 28 and y = 113. Moving either box means moving the divider and the "Sim" and "RT" texts too,
// which have their own coordinates.
constexpr ui::Rect kSimBox{397, 30, 425, 112};
constexpr ui::Rect kRtBox{425, 30, 453, 112};

// Needs g_paintDc to be set and does not test it, as lf_fill below does not either. Both therefore
// belong inside lf_paintPanel, between the line that sets the pointer and the one that clears it.
void lf_line(ui::Point from, ui::Point to, ui::Color colour) {
    const std::array<ui::Point, 2> points{from, to};
    g_paintDc->polyline(points, colour);
}

void lf_fill(const ui::Rect& rect, ui::Color colour) {
    g_paintDc->fillRect(rect, colour);
}

ui::Color lf_greenOrYellow(bool green) {
    return green ? kTextGreen : kTextYellow;
}

// The connection flags are read once into locals, so a box and the texts beside it agree within
// one paint even when another thread changes the value meanwhile.
void lf_paintConnectionStrip() {
    MainWindow& w = g_mainWindow;
    const bool simConnected = w.simConnected.load();
    const std::string title = w.userAircraftTitle.get();
    ui::Color simColour = kTextRed;
    if (simConnected) {
        // Red without a connection, green with a running flight and a known title, yellow in
        // between. Connected with a flight running but an empty title, for example, still gives
        // yellow.
        simColour = w.flightRunning.load() && !title.empty() ? kTextGreen : kTextYellow;
    }
    lf_fill(kSimBox, simColour);
    lf_textOut(398, 63, "Sim", kTextBlack);
    if (simConnected) {
        std::string simLine = w.simulatorText.get();
        const std::string stand = w.userStandText.get();
        if (!stand.empty()) {
            simLine += ", user stand " + stand;
        }
        lf_textOut(5, 35, simLine, simColour);
        // The title follows the box's colour except when the user model is not known: then it is
        // yellow even beside a green box.
        lf_textOut(5, 63, title, w.userModelKnown.load() ? simColour : kTextYellow);
    }

    const std::int64_t liveries = w.liveryCount.load();
    if (liveries > 0) {
        lf_textOut(5, 91, fmt::format("# liveries: {}", liveries), kTextGreen);
    } else {
        lf_textOut(5, 91, "# liveries: ...", kTextRed);
    }
    const std::int32_t simaddon = w.simaddonFileCount.load();
    // The count and the colour say different things: 12 files with the scan still going give "#
    // simaddon: 12" in yellow, and the same 12 turn green once the scan is complete. A count of
    // zero shows the dots.
    if (simaddon > 0) {
        lf_textOut(141, 91, fmt::format("# {}: {}", "simaddon", simaddon),
                   lf_greenOrYellow(w.simaddonScanComplete.load()));
    } else {
        lf_textOut(141, 91, std::string("# ") + "simaddon" + ": ...", kTextYellow);
    }
    const std::int32_t thirdparty = w.thirdpartyFileCount.load();
    if (thirdparty > 0) {
        lf_textOut(278, 91, fmt::format("# thirdp: {}", thirdparty), kTextGreen);
    } else {
        lf_textOut(278, 91, "# thirdp: ...", kTextYellow);
    }

    const bool rtConnected = w.rtConnected.load();
    const std::int32_t traffic = w.trafficState.load();
    const std::int32_t weather = w.weatherState.load();
    ui::Color rtColour = kTextBlack;
    // While idle the box stays black and merges with the strip, and so does its black "RT" text.
    // Otherwise red means no connection, green means traffic state 1 and yellow any other traffic
    // state; the weather state has no influence on the box.
    if (!w.rtIdle.load()) {
        rtColour = rtConnected ? lf_greenOrYellow(traffic == 1) : kTextRed;
    }
    lf_fill(kRtBox, rtColour);
    lf_textOut(430, 63, "RT", kTextBlack);
    if (rtConnected) {
        lf_textOut(458, 35, w.rtEditionText.get(), kTextGreen);
        // State 3 leaves the label out altogether, state 1 draws it green and the remaining values
        // draw it yellow. The traffic label below follows the same rule.
        if (weather != 3) {
            lf_textOut(458, 63, "Weather", lf_greenOrYellow(weather == 1));
        }
        if (traffic != 3) {
            lf_textOut(458, 91, "Traffic", lf_greenOrYellow(traffic == 1));
        }
    }
    // Drawn after both fills, since the boxes meet at this x and a later fill could cover the
    // line.
    lf_line({425, 29}, {425, 112}, kBlackPen);
}

void lf_paintReaderValues() {
    MainWindow& w = g_mainWindow;
    if (!w.rtConnected.load()) {
        return;
    }
    const std::int32_t weather = w.weatherState.load();
    const std::int32_t qnh = w.qnhValue.load();
    // State 2 still shows the value although its "Weather" label is yellow; a state of 0 or a qnh
    // of 0 shows nothing. The width of 4 pads 998 with a leading blank, so it takes as many
    // characters as 1013.
    if ((weather == 1 || weather == 2) && qnh > 0) {
        lf_textOut(642, 63, fmt::format("qnh: {:4}", qnh), kTextGreen);
    }
    const std::int32_t traffic = w.trafficState.load();
    if (traffic == 1 || traffic == 2) {
        lf_textOut(642, 91, fmt::format("live: {:3}", w.liveInSim.load()), kTextGreen);
    }
}

ui::Color lf_yellowWhen(bool yellow) {
    return yellow ? kTextYellow : kTextBlack;
}

// The height comes from the row of the control passed in, so labels that name the same control
// share one line, as the three of LATERAL_RANGE do. Only x is chosen by the caller.
void lf_label(int x, const ParameterControl& rowOf, std::string_view text, ui::Color colour) {
    lf_textOut(x, rowOf.row(), text, colour);
}

void lf_paintLabels() {
    // Read once, because the parking label's text, its colour and the renewal countdown further
    // down all depend on it and must not contradict each other in one paint.
    const bool locked = g_parkingControlsLocked.load();
    lf_label(672, AEROWINX, "Aerowinx", lf_yellowWhen(AEROWINX.value()));
    lf_label(672, LOG, "Log", kTextBlack);
    lf_label(768, ALWAYS_ON_TOP, "Stay on top", lf_yellowWhen(ALWAYS_ON_TOP.value()));
    lf_label(768, LEARN_SOFT, "Learn Soft", kTextBlack);
    lf_label(672, NAV_LIGHTS_WHILE_PARKED, "Nav lights", kTextBlack);
    // The reverse of its neighbours: this label turns yellow when the setting is off.
    lf_label(768, GUID_CHANGES, "GUID changes", lf_yellowWhen(!GUID_CHANGES.value()));
    lf_label(5, ALL_INSTALL_PATH, "Install path:", kTextBlack);
    // Position and colour come from different settings here: the row is that of LIG_AUTOMATIC, the
    // yellow follows SCAN_LIVERIES.
    lf_label(25, LIG_AUTOMATIC, "Scan for liveries", lf_yellowWhen(SCAN_LIVERIES.value()));
    lf_label(237, LIG_AUTOMATIC, "Automatic", kTextBlack);
    lf_label(450, LIG_PRIORITIZE, "Prioritize", kTextBlack);
    lf_label(556, SUPPRESS_STUB, "Stub", kTextBlack);
    lf_label(25, SCAN_AIRPORTS, "Scan for addon airports", lf_yellowWhen(SCAN_AIRPORTS.value()));
    lf_label(237, AFG_AUTOMATIC, "Automatic", kTextBlack);
    const std::int32_t tblo = g_tbloCount.load();
    // Drawn only for a positive count; the ending follows the number, so 1 gives "1 airport in"
    // and 2 gives "2 airports in".
    if (tblo > 0) {
        lf_label(323, SCAN_AIRPORTS,
                 fmt::format("{} airport{} in {} folder", tblo, tblo == 1 ? "" : "s", g_tbloFolder.string()),
                 kTextYellow);
    }
    lf_label(5, MATCHING_DEPTH, "Max aircraft matching depth", kTextBlack);
    lf_label(253, LIGHT_AIRCRAFT, "Optional:", kTextBlack);
    lf_labelOut(343, LIGHT_AIRCRAFT.row(), "Light aircraft", LIGHT_AIRCRAFT.isEnabled());
    lf_labelOut(450, HELICOPTERS.row(), "Helicopters", HELICOPTERS.isEnabled());
    lf_labelOut(556, HIGH_PERF_AIRCRAFT.row(), "FighterJets", HIGH_PERF_AIRCRAFT.isEnabled());
    lf_label(5, LATERAL_RANGE, "Traffic injection", kTextBlack);
    lf_label(167, LATERAL_RANGE, "radius:", kTextBlack);
    lf_label(260, LATERAL_RANGE, "nm,  or", kTextBlack);
    lf_label(343, AUTO_RANGE, "auto range", kTextBlack);
    // The height label and its unit are grey while AUTO_RANGE is off, whereas the optional
    // aircraft labels above ask the control itself whether it is enabled.
    lf_labelOut(430, AUTO_RANGE_ABOVE_HEIGHT.row(), "ah:", AUTO_RANGE.value());
    lf_labelOut(510, AUTO_RANGE_ABOVE_HEIGHT.row(), "ft", AUTO_RANGE.value());
    lf_label(5, BLOCK_CALLSIGN, "Callsigns", kTextBlack);
    lf_label(172, BLOCK_CALLSIGN, "block:", kTextBlack);
    lf_label(5, COLLISION_USER_GND, "Collision avoidance", kTextBlack);
    lf_label(237, COLLISION_USER_GND, "User ground", kTextBlack);
    lf_label(343, COLLISION_USER_AIR, "User air", kTextBlack);
    lf_label(450, COLLISION_LIVE_PARKED_GND, "Live X parked", kTextBlack);
    lf_label(5, CUSTOM_MAX_PARK, fmt::format("Airport parking{}", locked ? " active" : ""),
             lf_yellowWhen(locked));
    // Grey marks a value still at its default and yellow one that differs from it; "max live:"
    // below works the same way.
    lf_label(217, CUSTOM_MAX_PARK, "generic max park:",
             CUSTOM_MAX_PARK.value() == CUSTOM_MAX_PARK.defaultValue() ? kTextGrey : kTextYellow);
    lf_label(536, MAX_LIVE,
             "max live:", MAX_LIVE.value() == MAX_LIVE.defaultValue() ? kTextGrey : kTextYellow);
    lf_labelOut(672, STRAIGHT_PBS_ONLY.row(), "Straight push backs only", STRAIGHT_PBS_ONLY.value());
    lf_label(139, DESTINATION, "destination:", kTextBlack);
    lf_label(303, AIRPORT_RANGE, "range:", kTextBlack);
    lf_label(393, AIRPORT_RANGE, "nm", kTextBlack);
    lf_label(440, AIRPORT_HEIGHT, "height above gnd:", kTextBlack);
    lf_label(621, AIRPORT_HEIGHT, "ft", kTextBlack);
    const std::int32_t minutes = g_mainWindow.minutesToRenewal.load();
    // The countdown needs a loaded park airport, unlocked parking controls and ILO off. It covers
    // 1 to 19 minutes: 19 gives "(next in 19 min)", while 20 or 0 draws nothing.
    if (g_parkAirportLoaded.load() && !locked && !INITIAL_LOAD_ONLY.value() && minutes >= 1 &&
        minutes <= 19) {
        lf_label(5, AIRPORT_RANGE, fmt::format("(next in {} min)", minutes), kTextBlack);
    }
    lf_label(25, PARK_FAKE, "Fake", kTextBlack);
    lf_label(91, WEEK, "Week", kTextBlack);
    lf_label(171, PARK_SOFT, "Soft", kTextBlack);
    lf_label(264, parking_percentage, "wanted: ", kTextBlack);
    lf_label(363, parking_percentage, "%", kTextBlack);
    lf_label(450, INITIAL_LOAD_ONLY, "ILO", lf_yellowWhen(INITIAL_LOAD_ONLY.value()));
    lf_label(506, MAX_FIT_FL, "Max fit:", kTextBlack);
}

// Draws in stages: nothing without an airport code, just the name in yellow until the stands are
// loaded, then the name in green with all the figures. The airport is copied once, so its code and
// iata belong together.
void lf_paintParkStrip() {
    MainWindow& w = g_mainWindow;
    const ParkAirportData park = g_parkAirport.get();
    if (park.icao.empty()) {
        return;
    }
    const int y1 = w.parkStripTop.load();
    // The second text row lies 28 pixels below the first, the same step as between the grid lines
    // of the controls strip.
    const int y2 = y1 + 28;
    const bool loaded = w.standsLoaded.load();
    lf_textOut(
        5, y1,
        Airport::displayName({.code = park.icao, .iata = park.iata, .lat = 0.0, .lon = 0.0, .alt = 0.0}),
        lf_greenOrYellow(loaded));
    if (!loaded) {
        return;
    }
    lf_textOut(85, y1,
               fmt::format(" {}, {}{}, wk={}", w.parkAirportName.get(), w.parkAirportPublisher.get(),
                           w.handmadeFile.load() ? " (h)" : "", g_parkAirportTrafficWeek.load()),
               kTextGreen);
    if (w.softStandsMark.load()) {
        lf_textOut(370, y1, "*S*", kTextGreen);
    }
    lf_textOut(430, y1, fmt::format("qf: {}", w.parkAirportQuality.get()), kTextGreen);
    const std::string reserved = g_reservedStand.get();
    if (!reserved.empty()) {
        lf_textOut(571, y1, fmt::format("reserved stand: {}", reserved),
                   w.reservedStandFound.load() ? kTextGreen : kTextRed);
    }
    lf_textOut(748, y1, fmt::format("# updates: {:4}", w.standUpdates.load()), kTextGreen);
    lf_textOut(5, y2, fmt::format("# stands: {:3}", w.standCount.load()), kTextGreen);
    lf_textOut(111, y2, fmt::format("parked live: {:3}", w.parkedLive.load()), kTextGreen);
    // A fit of zero or less is left out instead of being shown as a number; the static fit below
    // is treated alike and is also hidden while WEEK is on.
    const float liveFit = w.liveAverageFit.load();
    if (liveFit > 0.0F) {
        lf_textOut(249, y2, fmt::format("average fit: {}", gf_floatText(liveFit)), kTextGreen);
    }
    const std::int32_t maxPark = w.maxPark.load();
    if (maxPark > 0) {
        lf_textOut(430, y2, fmt::format("parked static: {:3}", w.parkedStatic.load()), kTextGreen);
        const float staticFit = w.staticAverageFit.load();
        if (!WEEK.value() && staticFit > 0.0F) {
            lf_textOut(571, y2, fmt::format("average fit: {}", gf_floatText(staticFit)), kTextGreen);
        }
    }
    // Zero gets its own wording, and the count of static aircraft above is then missing as well.
    // With 40 and 80 percent the text is "max park:  40 (=80 %)".
    if (maxPark == 0) {
        lf_textOut(708, y2, "no max park live", kTextGreen);
    } else {
        lf_textOut(708, y2, fmt::format("max park: {:3} (={} %)", maxPark, w.maxParkPercent.load()),
                   kTextGreen);
    }
}

void lf_paintStatusStrip() {
    std::string error;
    std::string status;
    {
        // Copies only: the painter is not called while the status mutex is held.
        std::lock_guard lock(g_mainWindow.statusMutex);
        error = g_mainWindow.errorText;
        status = g_mainWindow.statusText;
    }
    const ui::Rect strip = gf_stripRect(PanelStrip::status);
    // An error takes precedence and hides the status text. lf_expireStatus clears just the status,
    // so an error stays on the strip beyond the 25 ticks. With both texts empty the strip is plain
    // green.
    if (!error.empty()) {
        lf_fill(strip, kRedBrush);
        lf_textOut(3, 455, error, kTextYellow);
    } else {
        lf_fill(strip, kGreenBrush);
        if (!status.empty()) {
            lf_textOut(3, 455, status, kTextYellow);
        }
    }
}

}  // namespace

void lf_textOut(int x, int y, std::string_view text, ui::Color colour) {
    if (g_paintDc == nullptr) {
        return;  // only a paint draws
    }
    // The conversion serves purely as a test: its result is dropped and the painter gets the
    // original text. A failure skips this one text, and the rest of the panel is still drawn.
    try {
        // The painter takes UTF-8; a text that does not convert would be drawn as garbage or not at all.
        static_cast<void>(gf_utf8ToUtf16(text));
    } catch (const win32::Utf8ConversionException& e) {
        gf_writeLogString(
            fmt::format("{} conversion exception {}, error code: {}", text, e.what(), e.errorCode()));
        return;
    } catch (const std::overflow_error& e) {
        gf_writeLogString(fmt::format("{} {}", text, e.what()));
        return;
    }
    g_paintDc->text(x, y, text, colour);
}

void lf_labelOut(int x, int y, std::string_view text, bool enabled) {
    lf_textOut(x, y, text, enabled ? kTextBlack : kTextGrey);
}

// Paints from back to front: strip backgrounds, then borders and grid, then boxes and texts. The
// fills must stay first, because they would cover whatever had been drawn before them.
void lf_paintPanel(ui::Painter& painter) {
    g_paintDc = &painter;

    lf_fill(gf_stripRect(PanelStrip::title), kBlackBrush);
    lf_fill(gf_stripRect(PanelStrip::connection), kBlackBrush);
    lf_fill(gf_stripRect(PanelStrip::controls), kLightBlueBrush);
    lf_fill(gf_stripRect(PanelStrip::park), kBlackBrush);
    lf_fill(gf_stripRect(PanelStrip::status), kGreenBrush);

    lf_line({0, 28}, {880, 28}, kWhitePen);
    lf_line({0, 113}, {880, 113}, kWhitePen);
    lf_line({0, 449}, {880, 449}, kWhitePen);
    lf_line({0, 392}, {880, 392}, kWhitePen);

    lf_textOut(3, 7, fmt::format("Version {}", g_programVersion.toString()), kTextGreen);
    lf_textOut(390, 7, kProductName, kTextGreen);
    lf_textOut(632, 7, kNotice, kTextGreen);

    // The first and last grid lines span the full 880 pixels, while the five between them stop at
    // x = 642, where the vertical line below closes the rows. The labels at 672 and 768 stand to
    // the right of it, without row lines.
    for (const auto& segment : kGridLines) {
        lf_line(segment[0], segment[1], kBlackPen);
    }
    lf_line({642, 140}, {642, 308}, kBlackPen);

    lf_paintConnectionStrip();
    lf_paintReaderValues();
    lf_paintLabels();
    lf_paintParkStrip();
    lf_paintStatusStrip();
    // From here on lf_textOut returns without drawing until the next paint sets the pointer again,
    // so no call can reach a painter whose paint is over.
    g_paintDc = nullptr;
}

}  // namespace orv
