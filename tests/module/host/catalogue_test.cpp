// The catalogue as data: rows, tree, IDs, flag words and test functions.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "expectedcatalogue.h"
#include "module/host/catalogue.h"

namespace {

// Counts the leading spaces of the row's name, which give its level in the tree; "   Driver
// Certification test" gives 3.
int Depth(const tcinfo_tag& row) {
    int d = 0;
    while (row.szName[d] == ' ') ++d;
    return d;
}

TEST(Catalogue, TreeIsWellFormedAndEveryCaseHasAUniqueIdAndAFunction) {
    std::set<std::string> ids;
    int cases = 0;
    std::vector<std::string> path;
    for (DWORD i = 0; i < kCatalogueRows; ++i) {
        const tcinfo_tag& row = rgTestCaseInfo[i];
        int depth = Depth(row);
        // A row may sit at most one level below the row before it, so its depth must not exceed
        // the number of names already on path. Row 0, at depth 0, passes with an empty path.
        ASSERT_LE(depth, static_cast<int>(path.size())) << "row " << i << " has no parent";
        // Cutting path to depth leaves only the row's ancestors. Its own name, without the spaces,
        // then goes on top.
        path.resize(static_cast<std::size_t>(depth));
        path.push_back(row.szName + depth);
        std::string full;
        for (const auto& part : path) full += (full.empty() ? "" : "\\") + part;
        EXPECT_LE(full.size(), 255u) << full;
        // A row is a case exactly when its ID is nonempty. A case must also have a function and
        // sit at depth 3, and a group row has neither.
        bool isCase = row.szID[0] != '\0';
        EXPECT_EQ(isCase, row.pfnTest != nullptr) << i;
        EXPECT_EQ(isCase, depth == 3) << i;
        if (isCase) {
            ++cases;
            EXPECT_TRUE(ids.insert(row.szID).second) << "duplicate ID " << row.szID;
        }
    }
    EXPECT_EQ(cases, 101);
    EXPECT_STREQ(rgTestCaseInfo[0].szName, "Sorrel - Kavra Driver Test");
    EXPECT_STREQ(rgTestCaseInfo[98].szName, "KavraCapTest - Kavra Capture Driver Test");
    EXPECT_STREQ(rgTestCaseInfo[122].szName, "Loopback Quality - Through the Loopback Cable");
    // Row 3 keeps its three spaces, which shows the stored name carries its depth.
    EXPECT_STREQ(rgTestCaseInfo[3].szName, "   Driver Certification test");
}

TEST(Catalogue, EveryRowIsTheExpectedOne) {
    ASSERT_EQ(kCatalogueRows, kExpectedRows);
    for (DWORD i = 0; i < kCatalogueRows; ++i) {
        const tcinfo_tag& row = rgTestCaseInfo[i];
        const ExpectedRow& expected = kExpectedCatalogue[i];
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(Depth(row), expected.depth);
        EXPECT_STREQ(row.szName + Depth(row), expected.name);
        EXPECT_STREQ(row.szID, expected.id);
        EXPECT_EQ(row.dwFlags, expected.flags);
        EXPECT_EQ(row.pfnTest, expected.test);
    }
}

}  // namespace
