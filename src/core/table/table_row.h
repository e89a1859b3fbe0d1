#pragma once

// TableRow, the formula language's view of one row, lives with the run table it reads.
#include "core/table/run_table.h"
