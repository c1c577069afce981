#pragma once
// What the two PDF layouts draw with: the PDF surface streaming into its sink, fonts, and
// text set with Pango at a point of the page.
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <string>
#include <string_view>

#include "devices/pdf_render.h"

namespace qv {

struct page_box {
    double width, height;
};

page_box box_of(paper_size paper);

// The stored bytes as the printer shows them: code page 437 above 127, control codes as blanks.
void append_text(std::string& out, std::string_view bytes);
std::string text_of(std::string_view bytes);

// One PDF being drawn: the surface streaming into the sink, and one Pango layout reused for
// every piece of text.
class pdf_writer {
  public:
    pdf_writer(paper_size paper, const pdf_sink& sink) : sink_(sink), box_(box_of(paper)) {
        surface_ = cairo_pdf_surface_create_for_stream(write_out, this, box_.width, box_.height);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Quorvane");
        cr_ = cairo_create(surface_);
        layout_ = pango_cairo_create_layout(cr_);
        // Unhinted metrics: widths scale with the size, as the page is measured in points.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        PangoContext* context = pango_layout_get_context(layout_);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        // Glyphs placed at fractions of a point: whole points would widen a line of small type.
        pango_context_set_round_glyph_positions(context, FALSE);
        // Sizes in points of the page (Pango's default takes them at 96 to the inch).
        pango_cairo_context_set_resolution(context, 72);
        pango_layout_context_changed(layout_);
    }
    ~pdf_writer() {
        if (layout_) g_object_unref(layout_);
        if (cr_) cairo_destroy(cr_);
        if (surface_) cairo_surface_destroy(surface_);
    }
    pdf_writer(const pdf_writer&) = delete;
    pdf_writer& operator=(const pdf_writer&) = delete;

    const page_box& box() const { return box_; }
    cairo_t* cr() { return cr_; }
    PangoLayout* layout() { return layout_; }

    void title(const std::string& text) {
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, text.c_str());
    }

    void end_page() { cairo_show_page(cr_); }

    // Finishes the file; false with `error` set when cairo or the sink failed.
    bool finish(std::string& error) {
        g_object_unref(layout_);
        layout_ = nullptr;
        cairo_destroy(cr_);
        cr_ = nullptr;
        cairo_surface_finish(surface_);
        cairo_status_t status = cairo_surface_status(surface_);
        if (!sink_ok_) {
            error = "the PDF could not be written";
            return false;
        }
        if (status != CAIRO_STATUS_SUCCESS) {
            error = std::string("the PDF could not be made: ") + cairo_status_to_string(status);
            return false;
        }
        return true;
    }

  private:
    static cairo_status_t write_out(void* closure, const unsigned char* data, unsigned int length) {
        pdf_writer* w = static_cast<pdf_writer*>(closure);
        if (w->sink_ok_ && !w->sink_(reinterpret_cast<const char*>(data), length)) w->sink_ok_ = false;
        return w->sink_ok_ ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }

    const pdf_sink& sink_;
    bool sink_ok_ = true;
    page_box box_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoLayout* layout_ = nullptr;
};

// A font by its Pango description ("DejaVu Sans Bold 9"), freed with the object.
class font {
  public:
    explicit font(const char* description) : desc_(pango_font_description_from_string(description)) {}
    font(const char* family, double size) : desc_(pango_font_description_from_string(family)) {
        pango_font_description_set_size(desc_, static_cast<int>(size * PANGO_SCALE));
    }
    ~font() { pango_font_description_free(desc_); }
    font(const font&) = delete;
    font& operator=(const font&) = delete;
    const PangoFontDescription* get() const { return desc_; }

  private:
    PangoFontDescription* desc_;
};

struct text_style {
    const font* face;
    double width = -1;  // points; text past it is cut with an ellipsis, or wrapped
    PangoAlignment align = PANGO_ALIGN_LEFT;
    bool wrap = false;
    size_t bold_prefix = 0;  // bytes set in bold (a label before its value)
    double spacing = 0;      // points between lines
};

// Draws `text` with its top left at (x, y); returns its height in points.
double draw_text(pdf_writer& w, double x, double y, const text_style& style, const std::string& text);
// A horizontal line from (x, y).
void rule(pdf_writer& w, double x, double y, double width, double thickness = 0.6);

}  // namespace qv
