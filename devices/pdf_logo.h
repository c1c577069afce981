#pragma once
// The company's logo on the document layout: a PNG (read by cairo) or an SVG (by librsvg),
// drawn scaled into a box with its proportions kept.
#include <cairo.h>

#include <string>

typedef struct _RsvgHandle RsvgHandle;

namespace qv {

class pdf_logo {
  public:
    pdf_logo() = default;
    ~pdf_logo();
    pdf_logo(const pdf_logo&) = delete;
    pdf_logo& operator=(const pdf_logo&) = delete;

    // False with `error` naming the file when it is not a PNG or SVG that can be read.
    bool load(const std::string& path, std::string& error);
    bool empty() const { return !png_ && !svg_; }
    // Draws it as large as fits in the box with its top left at (x, y); the height drawn.
    double draw(cairo_t* cr, double x, double y, double max_width, double max_height) const;

  private:
    cairo_surface_t* png_ = nullptr;
    RsvgHandle* svg_ = nullptr;
    double width_ = 0, height_ = 0;
};

}  // namespace qv
