#include "data/data_source.hpp"

#include "data/data_arrays.hpp"
#include "io/text_file.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant {

DataFileText::DataFileText(std::string name, std::string_view bytes)
    : name_(std::move(name)), lines_(split_text_lines(bytes)) {}

SourceRead DataFileText::read() const {
  SourceRead r;
  create_read_buffers(r.rec);
  // A line 2 such as "0.1,200" ("Save as CSV" writes it so) holds two estimates here.
  r.report = import_data_lines(lines_, r.rec, kMaxModelNumber, EstimateCount::Values);
  r.lines = lines_;
  return r;
}

}  // namespace orvelant
