#pragma once
// The record's arrays around the reader: the read buffers before it, and
// after it the data arrays in row order, the evaluation vector and constants.

#include <cstddef>
#include <vector>

#include "record/run_record.hpp"

namespace orvelant {

// A vector of n zeros; a request that cannot be met ends the run with its size.
std::vector<double> make_array(std::size_t n);

// The parameter buffers at their full size; the row buffers start empty and
// are grown by size_row_buffers to the rows a file has, so the rows a short
// file never reaches are not cleared for nothing.
void create_read_buffers(RunRecord& rec);

// Each row buffer at least n rows long, the new rows zero; never shortened.
void size_row_buffers(RunRecord& rec, std::size_t n);

// The data arrays in file order, the evaluation vector with the initial
// estimates, then the rows ordered by X1.
void build_data_arrays(RunRecord& rec);

// C1 = 1, C2 = 2, C3 = 3 into the C part of the evaluation vector.
void put_constants(RunRecord& rec);

}  // namespace orvelant
