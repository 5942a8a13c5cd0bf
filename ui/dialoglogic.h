#pragma once
// What the harness dialogs do to the harness, apart from showing it: the Select Tests
// rows and selection, the Run Options flags and values, the Logging Options levels
// and the Find String. No Qt here.
#include <cstdint>
#include <string>
#include <vector>

#include "harness/brannock.h"

namespace ui {

// Select Tests.
struct SelectionRow {
    std::string name;  // the item's own name
    std::string path;  // its parents' names joined by backslashes (at most 256 characters)
};
// The test-tree text of an item: "(ID) name", or the name when it has no ID.
std::string TreeText(CBrannock& shell, DWORD item);
// Every test case in table order that is the item or lies below it; every test case
// for kNoParent (the tree's root).
std::vector<DWORD> CasesUnder(CBrannock& shell, DWORD item);
SelectionRow RowFor(CBrannock& shell, DWORD item);
std::vector<SelectionRow> CurrentSelectionRows(CBrannock& shell);
// The selection becomes the rows, in order, each looked up by its full name. False
// (selection unchanged) when the selection can't grow to hold them.
bool StoreSelection(CBrannock& shell, const std::vector<SelectionRow>& rows);

// Run Options.
enum TestFilterChoice { kFilterNone = 0, kFilterAutomated = 123, kFilterManual = 124, kFilterBoth = 125 };
struct RunOptionsForm {
    bool random = false;
    bool closeAfter = false;
    bool variableIterations = false;
    bool stress = false;
    bool disableScreenSaver = false;
    bool runOnDrop = false;
    bool quiet = false;
    int filter = kFilterNone;
    std::string runCount;
    std::string sourcePath;
    std::string destinationPath;
};
constexpr std::size_t kRunCountChars = 80;
constexpr std::size_t kPathChars = 512;
RunOptionsForm ReadRunOptions(CBrannock& shell);
// False when the run count is refused (nothing is stored then).
bool StoreRunOptions(CBrannock& shell, const RunOptionsForm& form);

// Logging Options: each destination's level becomes its working level.
void StoreLevels(CBrannock& shell);
constexpr int kLevelChoices = 11;  // "Off", "1" to "10"

// Find String: false for an empty string (nothing is stored then).
constexpr std::size_t kFindChars = 512;
bool StoreFindString(CBrannock& shell, const std::string& text, bool matchCase);

}  // namespace ui
