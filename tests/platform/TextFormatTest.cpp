#include "platform/TextFormat.h"

#include <gtest/gtest.h>

TEST(TextFormat, PlaceholdersAsTable) {
    struct Case {
        const char* pattern;
        QStringList args;
        const char* expected;
    };
    const Case cases[] = {
        {"Get %s", {"/a.txt"}, "Get /a.txt"},
        {"%0:s and %1:s", {"x", "y"}, "x and y"},
        {"%1:s before %0:s", {"x", "y"}, "y before x"},
        {"%1:s then %s", {"x", "y", "z"}, "y then z"},
        {"100%% done", {}, "100% done"},
        {"missing %s", {}, "missing %s"},
        {"missing %3:s", {"a"}, "missing %3:s"},
        {"trailing %", {"a"}, "trailing %"},
        {"Skipping \"%s\" (file already exists)", {"b"}, "Skipping \"b\" (file already exists)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(QString::fromUtf8(c.pattern), c.args), QString::fromUtf8(c.expected))
            << c.pattern;
}
