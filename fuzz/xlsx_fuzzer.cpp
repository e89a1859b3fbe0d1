// XLSX bytes read as a workbook and loaded as an input. The limits are lowered so that a
// mutation's work stays within a fuzzer's time and memory; the code paths are the same.

#include "fuzz/fuzz_target.h"
#include "fuzz/xlsx_fuzz_support.h"

QV_FUZZ_TARGET(xlsx)
{
    qv::fuzz::readAndLoadWorkbook(qv::fuzz::bytesOf(data, size));
    return 0;
}
