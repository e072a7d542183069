/*
 * Holds the writers' default write and end, and picks a writer from kFormats, falling back to text
 * when no entry matches.
 */
#include "batch/result_writer.hpp"

#include <ostream>

namespace orvelant::batch {

void ResultWriter::write(std::ostream& out, std::string_view rendered) { out << rendered; }

void ResultWriter::end(std::ostream&) {}

std::unique_ptr<ResultWriter> make_writer(Format format, const WriterOptions& options) {
  for (const FormatEntry& f : kFormats) {
    if (f.format == format) return f.make(options);
  }
  return make_text_writer(options);
}

}  // namespace orvelant::batch
