#pragma once
// Block programs known ahead of time, run fused: all the steps on one row
// before the next row, the intermediate results in registers, where the
// block program runs one step over all rows before the next step. A block
// program gets a fused run only when its steps are those of a known shape,
// operand for operand, so each row gets the same IEEE operations on the
// same values in the same order, and with them the same bits.

#include "expr/block_program.hpp"

namespace orvelant {

// The fused run of the block program, or null where it has none. The run
// reads value k from columns[k][r] for row r where bit k of columns_mask is
// set, from values[k] otherwise; the constants are the program's.
FusedRows find_fused_rows(const BlockProgram& p, unsigned& columns_mask);

}  // namespace orvelant
