/*
 * Reads a logo file and paints it scaled onto a cairo context. Loading picks the reader by the
 * file name's ending, keeps either a PNG surface or an SVG handle, and records the natural size.
 * Drawing divides by that size, so it must follow a load that returned true; on an object never
 * loaded it paints nothing and returns 0. The object owns its handle until destruction, and is
 * meant for one load.
 */
#include "devices/pdf_logo.h"

#include <librsvg/rsvg.h>

#include <algorithm>

namespace qv {

namespace {

// Compares from the back and lowers only the letters of s, so "LOGO.SVG" matches but the tail
// itself must be given in lower case.
bool ends_with(const std::string& s, const char* tail) {
    const std::string t = tail;
    if (s.size() < t.size()) return false;
    return std::equal(t.rbegin(), t.rend(), s.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

pdf_logo::~pdf_logo() {
    if (png_) cairo_surface_destroy(png_);
    if (svg_) g_object_unref(svg_);
}

bool pdf_logo::load(const std::string& path, std::string& error) {
    if (ends_with(path, ".svg")) {
        GError* failure = nullptr;
        svg_ = rsvg_handle_new_from_file(path.c_str(), &failure);
        if (!svg_) {
            error = "cannot read the logo " + path + ": " + (failure ? failure->message : "not an SVG image");
            if (failure) g_error_free(failure);
            return false;
        }
        gdouble w = 0, h = 0;
        if (!rsvg_handle_get_intrinsic_size_in_pixels(svg_, &w, &h)) {
            // Sized by its view box alone.
            gboolean has_width, has_height, has_viewbox;
            RsvgLength lw, lh;
            RsvgRectangle box{};
            rsvg_handle_get_intrinsic_dimensions(svg_, &has_width, &lw, &has_height, &lh, &has_viewbox, &box);
            // Units do not matter here, as drawing uses only the proportions. Without a view box
            // both stay 0 and the size check below refuses the file.
            w = has_viewbox ? box.width : 0;
            h = has_viewbox ? box.height : 0;
        }
        width_ = w;
        height_ = h;
    } else {
        png_ = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(png_) != CAIRO_STATUS_SUCCESS) {
            error = "cannot read the logo " + path + ": " + cairo_status_to_string(cairo_surface_status(png_)) +
                    " (a PNG or SVG file)";
            // On failure cairo returns an error surface, not null. It is released and cleared so
            // that empty() holds.
            cairo_surface_destroy(png_);
            png_ = nullptr;
            return false;
        }
        width_ = cairo_image_surface_get_width(png_);
        height_ = cairo_image_surface_get_height(png_);
    }
    if (width_ <= 0 || height_ <= 0) {
        error = "cannot read the logo " + path + ": it has no size";
        return false;
    }
    return true;
}

double pdf_logo::draw(cairo_t* cr, double x, double y, double max_width, double max_height) const {
    if (empty()) return 0;
    // The tighter side decides: 200 by 100 in a box of 150 by 54 gives min(0.75, 0.54), so 108 by
    // 54 is drawn.
    const double scale = std::min(max_width / width_, max_height / height_);
    const double w = width_ * scale, h = height_ * scale;
    cairo_save(cr);
    if (png_) {
        cairo_translate(cr, x, y);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, png_, 0, 0);
        cairo_paint(cr);
    } else {
        // The viewport is already scaled, so the context is not.
        RsvgRectangle viewport{x, y, w, h};
        rsvg_handle_render_document(svg_, cr, &viewport, nullptr);
    }
    cairo_restore(cr);
    return h;
}

}  // namespace qv
