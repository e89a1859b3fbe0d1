#include "tables/ui/desktop_file_chooser.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The file dialog offers each extension in both letter cases, so "DATA.CSV" can be chosen.
TEST(DesktopFileChooser, TheFilterNamesEveryExtensionInBothCases)
{
    EXPECT_EQ(fileDialogFilter({QStringLiteral("csv"), QStringLiteral("xlsx")}),
              QStringLiteral("Files (*.csv *.CSV *.xlsx *.XLSX)"));
    EXPECT_EQ(fileDialogFilter({QStringLiteral("CSV")}), QStringLiteral("Files (*.csv *.CSV)"));
}

} // namespace
} // namespace qv
