#pragma once
// The entry points of the fuzz targets: each takes one input as the program would meet
// it (a file of that kind) and reads it to the end through the reader's own functions.
// The libFuzzer targets (scripts/fuzz.sh) and the regression test of the normal test
// run (every seed and every input that once failed) call the same functions.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tabulon::fuzz {

using Entry = void (*)(const std::uint8_t *data, std::size_t size);

// .xls: an OLE2 file, or else the bytes of a Workbook stream (BIFF8 records).
void readXls(const std::uint8_t *data, std::size_t size);
// .xlsx: a zip file, or else parts separated by kPartSeparator (workbook, its
// relationships, the sheet, shared strings, styles) packed into a zip here, so that
// mutations reach the XML without failing the zip's checksums.
void readXlsx(const std::uint8_t *data, std::size_t size);
void readCsv(const std::uint8_t *data, std::size_t size);
void readSettings(const std::uint8_t *data, std::size_t size); // Option.ini, ParaQry.ini
void readReport(const std::uint8_t *data, std::size_t size);   // <name>.fr3
void readPara(const std::uint8_t *data, std::size_t size);     // Para.wdv

inline constexpr char kPartSeparator[] = "\n--part--\n";

struct Target {
    const char *name; // the folder of its seeds and regression cases under fuzz/
    Entry entry;
};
const std::vector<Target> &targets();

} // namespace tabulon::fuzz
