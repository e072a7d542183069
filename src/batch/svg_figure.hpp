#pragma once
// The figure of one fitted file as an SVG 1.1 document: observed points and
// fitted curves per inhibitor level, residuals below, axes with nice ticks,
// a legend and the fitted parameters. Text only, no locale, no scripts and
// no external references, the same bytes for the same fit.

#include <string>
#include <string_view>

#include "batch/figure_input.hpp"

namespace orvelant::batch {

inline constexpr int kFigureWidth = 800;
inline constexpr int kFigureHeight = 600;
inline constexpr int kCurvePoints = 241;  // per curve, from the X axis's start to the largest X1

struct FigureOptions {
  bool log_x = false;  // X1 on a logarithmic axis; rows with X1 <= 0 are then left out, and said so
};

// The document. Rivals with a model number outside the catalogue are left out.
std::string svg_figure(const FigureInput& in, const FigureOptions& options = {});

// The figure of a file's own fit; empty for a file that was not fitted.
std::string svg_figure(const FileOutcome& o, const FigureOptions& options = {});

// The figure of a compared file (see comparison_figure_input); the file's
// own figure when nothing was ranked, empty for a file that was not fitted.
std::string comparison_figure(const FileOutcome& o, const Comparison& cmp, std::size_t most_rivals = kDefaultRivals,
                              const FigureOptions& options = {});

// Text for XML character data and attributes: the five markup characters as
// entities; control characters and bytes that are not UTF-8 as U+FFFD.
std::string xml_text(std::string_view text);

// An estimate, on the generous side, of how wide a line of text is in the
// figure's sans-serif font at the given size, in pixels.
double text_width(std::string_view text, double size, bool bold = false);

}  // namespace orvelant::batch
