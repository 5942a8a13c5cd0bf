/*
 * Moves values between CBrannock and the plain forms the dialogs edit. Select Tests rows name
 * items by path and name. Run Options map onto SF_ flag bits plus three strings. Levels and the
 * find string are copied across. A Store function that can refuse does so before it writes
 * anything.
 */
#include "ui/dialoglogic.h"

#include "ui/textlogrules.h"

namespace ui {
namespace {

constexpr UINT kPathBuffer = 257;  // up to 256 characters
constexpr std::size_t kFullNameChars = 255;

// Walks up the parent links, starting with item itself. The walk ends as soon as an index is no
// longer below ItemCount, so a chain that reaches any out-of-range parent stops there.
bool IsBelow(CBrannock& shell, DWORD item, DWORD ancestor) {
    for (DWORD i = item; i < shell.ItemCount(); i = shell.Item(i)->dwParent)
        if (i == ancestor) return true;
    return false;
}

}  // namespace

std::string TreeText(CBrannock& shell, DWORD item) {
    const testiteminfo_tag* info = shell.Item(item);
    if (info == nullptr) return {};
    if (info->szID != nullptr && info->szID[0] != '\0') return std::string("(") + info->szID + ") " + info->szName;
    return info->szName;
}

std::vector<DWORD> CasesUnder(CBrannock& shell, DWORD item) {
    std::vector<DWORD> cases;
    for (DWORD i = 0; i < shell.ItemCount(); ++i) {
        if (!CBrannock::IsTestCase(shell.Item(i))) continue;
        if (item == kNoParent || IsBelow(shell, i, item)) cases.push_back(i);
    }
    return cases;
}

SelectionRow RowFor(CBrannock& shell, DWORD item) {
    SelectionRow row;
    if (const testiteminfo_tag* info = shell.Item(item)) row.name = info->szName;
    char path[kPathBuffer] = {};
    if (shell.GetTestPath(item, path, sizeof path)) row.path = path;
    return row;
}

std::vector<SelectionRow> CurrentSelectionRows(CBrannock& shell) {
    std::vector<SelectionRow> rows;
    for (DWORD item : shell.Selection()) rows.push_back(RowFor(shell, item));
    return rows;
}

bool StoreSelection(CBrannock& shell, const std::vector<SelectionRow>& rows) {
    if (!shell.ReserveSelection(rows.size())) return false;
    std::vector<DWORD> selection;
    selection.reserve(shell.SelectionCapacity());
    for (const SelectionRow& row : rows) {
        // Joins path and name with a backslash: path "Audio\Playback" and name "Mono" give
        // "Audio\Playback\Mono". With no path it is just the name, and the result is cut to 255
        // characters before the lookup.
        std::string full = row.path.empty() ? row.name : row.path + "\\" + row.name;
        full.resize(std::min(full.size(), kFullNameChars));
        // A name that is not in the catalogue would send the run engine off the item list.
        if (DWORD item = shell.GetTestID(full.c_str()); item != kNoParent) selection.push_back(item);
    }
    // Replaces the old selection whole. Rows whose names did not resolve are simply left out, so
    // the new selection can be shorter than rows.
    shell.Selection() = std::move(selection);
    return true;
}

RunOptionsForm ReadRunOptions(CBrannock& shell) {
    const DWORD flags = shell.Flags();
    RunOptionsForm form;
    form.random = flags & SF_RANDOM;
    form.closeAfter = flags & SF_CLOSEAFTER;
    form.variableIterations = flags & SF_VARITER;
    form.stress = flags & SF_STRESS;
    // The sense is inverted: a set bit means the screen saver stays enabled, so the box reads
    // disabled only when the bit is clear.
    form.disableScreenSaver = (flags & SF_SCREENSAVER) == 0;
    form.runOnDrop = flags & SF_RUNONDROP;
    form.quiet = flags & SF_QUIET;
    // Masking both filter bits picks one of four choices. Both bits set give kFilterBoth; neither
    // gives kFilterNone.
    switch (flags & (SF_AUTOMATED | SF_MANUAL)) {
    case SF_AUTOMATED: form.filter = kFilterAutomated; break;
    case SF_MANUAL: form.filter = kFilterManual; break;
    case SF_AUTOMATED | SF_MANUAL: form.filter = kFilterBoth; break;
    default: form.filter = kFilterNone; break;
    }
    form.runCount = std::to_string(shell.RunCount());
    form.sourcePath = shell.SourcePath();
    form.destinationPath = shell.DestinationPath();
    return form;
}

bool StoreRunOptions(CBrannock& shell, const RunOptionsForm& form) {
    // Stress mode skips the run count entirely, so its text is neither parsed nor stored.
    // Otherwise a count that fails ParseDialogNumber within kRunCountChars, or is zero, refuses
    // the form before any field is written.
    if (form.stress) {
        shell.SetFlags(SF_STRESS);
    } else {
        std::uint32_t count = 0;
        if (!ParseDialogNumber(form.runCount, kRunCountChars, count) || count == 0) return false;
        shell.SetRunCount(count);
        shell.ClearFlags(SF_STRESS);
    }
    shell.SourcePath() = form.sourcePath.substr(0, kPathChars);
    shell.DestinationPath() = form.destinationPath.substr(0, kPathChars);
    shell.NotifyPathUpdate();
    auto set = [&](DWORD bit, bool on) { on ? shell.SetFlags(bit) : shell.ClearFlags(bit); };
    set(SF_RANDOM, form.random);
    set(SF_CLOSEAFTER, form.closeAfter);
    set(SF_VARITER, form.variableIterations);
    set(SF_SCREENSAVER, !form.disableScreenSaver);
    set(SF_RUNONDROP, form.runOnDrop);
    set(SF_QUIET, form.quiet);
    // Both filter bits are cleared first so the chosen filter fully replaces the old one.
    // kFilterBoth then sets each bit.
    shell.ClearFlags(SF_AUTOMATED | SF_MANUAL);
    if (form.filter == kFilterAutomated || form.filter == kFilterBoth) shell.SetFlags(SF_AUTOMATED);
    if (form.filter == kFilterManual || form.filter == kFilterBoth) shell.SetFlags(SF_MANUAL);
    return true;
}

void StoreLevels(CBrannock& shell) {
    // Every destination is updated before RecomputeMaxLevel, so the maximum is taken over the new
    // levels.
    for (auto& d : shell.Destinations()) d.level = d.dialogLevel;
    shell.RecomputeMaxLevel();
}

bool StoreFindString(CBrannock& shell, const std::string& text, bool matchCase) {
    if (text.empty()) return false;
    shell.SearchText() = text.substr(0, kFindChars);
    matchCase ? shell.SetFlags(SF_MATCHCASE) : shell.ClearFlags(SF_MATCHCASE);
    return true;
}

}  // namespace ui
