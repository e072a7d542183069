// The data file reader on arbitrary file contents: every file must end in a
// return or in one of the reader's stops, never in a crash.

#include <cstddef>
#include <cstdint>

#include "console/data_file.hpp"
#include "fuzz_support.hpp"
#include "io/console.hpp"
#include "io/run_stop.hpp"
#include "io/screen.hpp"
#include "io/text_helpers.hpp"
#include "record/run_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelant;
  const auto& dir = fuzz::scratch_dir();
  fuzz::write_file(dir / "fuzz.dat", std::string_view(reinterpret_cast<const char*>(data), size));

  MemoryConsole console(dir, {});
  Screen out(console);
  RunRecord rec;
  rec.pinit.assign(kParamBuffer, 0.0);
  rec.pboundlo_in.assign(kParamBuffer, 0.0);
  rec.pboundhi_in.assign(kParamBuffer, 0.0);
  rec.x1buf.assign(kMaxRows, 0.0);
  rec.x2buf.assign(kMaxRows, 0.0);
  rec.x3buf.assign(kMaxRows, 0.0);
  rec.ybuf.assign(kMaxRows, 0.0);
  try {
    data_import(out, dir, pad_to("fuzz.dat", kFileNameLength), rec, kMaxModelNumber);
  } catch (const RunStop&) {
    // A read error is one of the reader's defined ends.
  }
  return 0;
}
