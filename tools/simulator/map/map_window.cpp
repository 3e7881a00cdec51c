/*
 * Paints the map on an FLTK window and keeps that window alive. A new snapshot goes through
 * FltkMapWindow to MapWidget, which adds it to the trails, stores it and asks FLTK for a redraw.
 * The painting itself happens later, when FLTK calls draw during wait, so a caller has to keep
 * calling wait for the map to change. Closing the window sets a flag that the caller polls.
 */
#include "simulator/map/map_window.h"

#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace orv::simulator::map {

namespace {

constexpr int kStartSize = 760;
constexpr Fl_Fontsize kFontSize = 12;

void lf_colour(Colour colour) {
    fl_color(colour.r, colour.g, colour.b);
}

class MapWidget final : public Fl_Widget {
  public:
    MapWidget(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}

    void set(const MapSnapshot& snapshot) {
        m_trails.add(snapshot);
        m_snapshot = snapshot;
        redraw();
    }

    void draw() override {
        // The clip keeps shapes that reach past the widget's edge from being painted outside it.
        fl_push_clip(x(), y(), w(), h());
        lf_colour(kBackground);
        fl_rectf(x(), y(), w(), h());
        fl_font(FL_HELVETICA, kFontSize);
        for (const Shape& shape : drawMap(m_snapshot, m_trails, w(), h())) {
            paint(shape);
        }
        fl_pop_clip();
    }

  private:
    // Points of a shape count from the widget's top left corner, so its x() and y() are added to
    // each.
    void paint(const Shape& shape) const {
        lf_colour(shape.colour);
        switch (shape.kind) {
            case Shape::Kind::polygon:
                fl_begin_polygon();
                for (const Pixel& p : shape.points) {
                    fl_vertex(x() + p.x, y() + p.y);
                }
                fl_end_polygon();
                break;
            case Shape::Kind::polyline:
                fl_begin_line();
                for (const Pixel& p : shape.points) {
                    fl_vertex(x() + p.x, y() + p.y);
                }
                fl_end_line();
                break;
            case Shape::Kind::circle: {
                const Pixel c = shape.points.front();
                // fl_arc takes the box around the circle: centre 380,380 with radius 100 gives a
                // box at 280,280 that is 200 wide and high.
                fl_arc(x() + c.x - shape.radius, y() + c.y - shape.radius, 2 * shape.radius, 2 * shape.radius,
                       0.0, 360.0);
                break;
            }
            case Shape::Kind::text: {
                const Pixel p = shape.points.front();
                fl_draw(shape.text.c_str(), x() + p.x, y() + p.y);
                break;
            }
        }
    }

    MapSnapshot m_snapshot;
    Trails m_trails;
};

class FltkMapWindow final : public MapWindow {
  public:
    FltkMapWindow() : m_window(kStartSize, kStartSize, "velmora_simulator: map") {
        // The window is FLTK's current group until end(), so a widget made in between becomes its
        // child.
        m_widget = new MapWidget(0, 0, kStartSize, kStartSize);  // owned by the window
        m_window.resizable(m_widget);
        m_window.end();
        m_window.callback(lf_onClose, this);
        m_window.show();
    }

    void show(const MapSnapshot& snapshot) override { m_widget->set(snapshot); }
    void wait(double seconds) override { Fl::wait(seconds); }
    [[nodiscard]] bool closed() const override { return m_closed; }

  private:
    static void lf_onClose(Fl_Widget* window, void* self) {
        static_cast<FltkMapWindow*>(self)->m_closed = true;
        window->hide();
    }

    Fl_Double_Window m_window;
    MapWidget* m_widget = nullptr;
    bool m_closed = false;
};

}  // namespace

std::unique_ptr<MapWindow> openMapWindow() {
    // FLTK ends the process when it cannot open the display itself, so it is given one that opened.
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return nullptr;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    // This must come before the FltkMapWindow is made, since its constructor shows the window and
    // needs the display.
    fl_open_display(display);
    return std::make_unique<FltkMapWindow>();
}

}  // namespace orv::simulator::map
