#pragma once
// The figure of one fitted file as an SVG 1.1 document: observed points and
// fitted curves per inhibitor level, residuals below, axes with nice ticks,
// a legend and the fitted parameters. Text only, no locale, no scripts and
// no external references, the same bytes for the same fit.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_fit.hpp"

namespace orvelant::batch {

// Another model fitted to the same data, drawn dashed beside the fit.
struct RivalCurve {
  int modelno = 0;
  std::string name;            // as the legend names it
  std::vector<double> params;  // P1 onwards
  double delta_aicc = 0;       // its AICc less the best candidate's, as the comparison gives it
};

inline constexpr int kFigureWidth = 800;
inline constexpr int kFigureHeight = 600;
inline constexpr int kCurvePoints = 241;  // per curve, from 0 to the largest X1

// The document; empty for a file that was not fitted. Rivals with a model
// number outside the catalogue are left out.
std::string svg_figure(const FileOutcome& o, std::span<const RivalCurve> rivals = {});

// Text for XML character data and attributes: the five markup characters as
// entities; control characters and bytes that are not UTF-8 as U+FFFD.
std::string xml_text(std::string_view text);

}  // namespace orvelant::batch
