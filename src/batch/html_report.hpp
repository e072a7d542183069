#pragma once
// The run as one HTML5 page a scientist opens: counts and a summary table,
// a section per file with its figure inline, and the run's record, readable
// and as a JSON block. Self-contained (inline CSS and SVG, no script, no
// reference outside the page); every text from a file, a name or a header
// escaped. Each file's part is rendered in the workers; the page is put
// together in operand order at the end, so it has the same bytes for every
// number of jobs.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "batch/result_writer.hpp"
#include "batch/run_manifest.hpp"

namespace orvelant::batch {

struct ReportOptions {
  bool log_x = false;  // the figures leave out rows with X1 <= 0
};

// One file's share of the page.
struct ReportPart {
  std::string row;      // its summary table row
  std::string section;  // its section
  bool fitted = false;
  bool warned = false;  // fitted with warnings
  bool general = false;  // a weighted or global fit, which may be of several files
};

// The part of the file at position index (from 0) in operand order, with
// its figure as --svg writes it (empty: no figure).
ReportPart report_part(const FileResult& result, std::size_t index, std::string_view figure_svg,
                       const ReportOptions& options = {});

// The part of a weighted or global fit, with its figure (of every data set
// for a global fit).
ReportPart general_report_part(const GeneralResult& r, std::size_t index, std::string_view figure_svg);

// The part of a weighted or global fit, with its figure (of every data set
// for a global fit).
ReportPart general_report_part(const GeneralResult& r, std::size_t index, std::string_view figure_svg);

// The whole page; plate_maps, each plate's heat map in the order read, go
// in a section of their own after the summary (a group's wells may span plates).
std::string report_page(const std::vector<ReportPart>& parts, const RunManifest& manifest,
                        const std::vector<std::string>& plate_maps = {});

// A figure document as an element of the page: without its XML declaration
// and namespace (HTML knows svg), its ids prefixed so that figures do not
// share them.
std::string inline_svg(std::string_view svg, std::string_view id_prefix);

// The record's JSON as the content of a script element: every < as \u003c,
// so that neither </script> nor <!-- in a name can end or bend the block.
std::string script_json(std::string_view json);

// Text for HTML character data and attributes.
std::string html_text(std::string_view text);

}  // namespace orvelant::batch
