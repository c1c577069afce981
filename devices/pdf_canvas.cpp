/*
 * Sets text and draws lines on a pdf_writer's page. The writer's one Pango layout serves all
 * texts, so draw_text sets every property it uses anew and nothing carries over from the text
 * before.
 */
#include "devices/pdf_canvas.h"

namespace qv {

// In points, 72 to the inch: 210 / 25.4 x 72 = 595.2756.
page_box box_of(paper_size paper) {
    // A4 is 210 x 297 mm; Letter 8.5 x 11 in.
    return paper == paper_size::a4 ? page_box{595.2756, 841.8898} : page_box{612, 792};
}

double draw_text(pdf_writer& w, double x, double y, const text_style& style, const std::string& text) {
    PangoLayout* layout = w.layout();
    pango_layout_set_font_description(layout, style.face->get());
    // Pango counts in 1/PANGO_SCALE of a point; -1 means no limit, so the text neither wraps nor
    // gets cut.
    pango_layout_set_width(layout, style.width > 0 ? static_cast<int>(style.width * PANGO_SCALE) : -1);
    pango_layout_set_alignment(layout, style.align);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, style.wrap || style.width <= 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
    pango_layout_set_spacing(layout, static_cast<int>(style.spacing * PANGO_SCALE));
    PangoAttrList* attrs = nullptr;
    if (style.bold_prefix > 0) {
        attrs = pango_attr_list_new();
        PangoAttribute* bold = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
        bold->start_index = 0;
        bold->end_index = static_cast<guint>(style.bold_prefix);
        pango_attr_list_insert(attrs, bold);
    }
    // Also called with null, which clears the bold of an earlier text. The layout keeps its own
    // reference, so ours is dropped.
    pango_layout_set_attributes(layout, attrs);
    if (attrs) pango_attr_list_unref(attrs);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    cairo_move_to(w.cr(), x, y);
    pango_cairo_show_layout(w.cr(), layout);
    int width, height;
    pango_layout_get_size(layout, &width, &height);
    return static_cast<double>(height) / PANGO_SCALE;
}

// The stroke is centred on `y`, half its thickness on either side, in the colour currently set.
void rule(pdf_writer& w, double x, double y, double width, double thickness) {
    cairo_t* cr = w.cr();
    cairo_set_line_width(cr, thickness);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + width, y);
    cairo_stroke(cr);
}

}  // namespace qv
