// The fuzzed bytes become one XML part of an otherwise well-formed workbook archive, so mutations
// reach the XML readers instead of failing the ZIP checksums. The first byte picks the part.

#include "fuzz/fuzz_target.h"
#include "fuzz/xlsx_fuzz_support.h"

QV_FUZZ_TARGET(xlsx_xml)
{
    if (size == 0)
        return 0;
    qv::fuzz::readAndLoadWorkbook(qv::fuzz::workbookWithPart(data[0], qv::fuzz::bytesOf(data + 1, size - 1)));
    return 0;
}
