// The harness's list of the module's rows: names, IDs, parents and counters,
// and the names built from it.
#include <cstring>
#include <new>
#include <string>

#include "harness/brannock.h"

namespace {

// Ends the text right after its last non-space character.
void TrimTrailingSpaces(char* text) {
    // Cuts only trailing spaces, so a name made only of spaces ends up empty.
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = '\0';
}

}  // namespace

BOOL CBrannock::LoadTestsInfo() {
    CTestModule* module = g_pTestModule;
    if (module == nullptr) return FALSE;
    DWORD n = module->GetCasesCount();
    // Each row reserves room for its name and its ID plus one terminator apiece; the extra byte
    // keeps the pool non-empty when the module has no rows.
    std::size_t poolSize = 1;
    for (DWORD i = 0; i < n; ++i) poolSize += module->GetItemNameSize(i) + module->GetItemIDSize(i) + 2;

    std::vector<testiteminfo_tag> items;
    // The pool and the list are built aside and stored only at the end, so a failed allocation
    // leaves the previous list and pool untouched.
    std::unique_ptr<char[]> pool(new (std::nothrow) char[poolSize]());
    if (pool == nullptr) return FALSE;
    try {
        items.resize(n);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }

    char* at = pool.get();
    for (DWORD i = 0; i < n; ++i) {
        testiteminfo_tag& item = items[i];
        item = testiteminfo_tag{};
        item.dwParent = module->GetParent(i);
        item.dwFlags = module->GetCaseFlags(i) & 3;
        item.szName = at;
        module->GetItemName(i, at);
        TrimTrailingSpaces(at);
        at += std::strlen(at) + 1;

        // The ID is written straight after the name's terminator.
        module->GetItemID(i, at);
        if (*at == '\0') {
            item.szID = nullptr;  // a group row; its pool position is used again
            continue;
        }
        char* colon = std::strchr(at, ':');
        // Everything up to and including the first colon is dropped, e.g. "suite:abc  " becomes
        // "abc" after trimming.
        if (colon != nullptr) std::memmove(at, colon + 1, std::strlen(colon + 1) + 1);
        TrimTrailingSpaces(at);
        item.szID = at;
        at += std::strlen(at) + 1;
    }
    m_items = std::move(items);
    m_namePool = std::move(pool);
    return TRUE;
}

BOOL CBrannock::IsTestCase(const testiteminfo_tag* item) {
    return item != nullptr && item->szID != nullptr && item->szID[0] != '\0';
}

// Walks parent links until one points outside the list, prepending each name and a backslash
// before every name that still has a parent. With rows a (root), b under a and c under b, item c
// gives "a\b\c" and its path gives "a\b"; a root's path is "".
BOOL CBrannock::BuildName(DWORD item, bool includeItem, char* buffer, UINT size) {
    if (buffer == nullptr || size == 0 || item >= m_items.size()) return FALSE;
    DWORD start = includeItem ? item : m_items[item].dwParent;
    std::string name;
    for (DWORD i = start; i < m_items.size(); i = m_items[i].dwParent) {
        name.insert(0, m_items[i].szName);
        if (m_items[i].dwParent < m_items.size()) name.insert(0, "\\");
    }
    // A name that does not fit fails instead of being cut.
    if (name.size() + 1 > size) return FALSE;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return TRUE;
}

BOOL CBrannock::GetTestName(DWORD item, char* buffer, UINT size) { return BuildName(item, true, buffer, size); }
BOOL CBrannock::GetTestPath(DWORD item, char* buffer, UINT size) { return BuildName(item, false, buffer, size); }

BOOL CBrannock::GetCaseID(DWORD item, char* buffer, UINT size) {
    if (buffer == nullptr || item >= m_items.size() || m_items[item].szID == nullptr) return FALSE;
    std::size_t length = std::strlen(m_items[item].szID);
    if (length + 1 > size) return FALSE;
    std::memcpy(buffer, m_items[item].szID, length + 1);
    return TRUE;
}

DWORD CBrannock::GetTestID(const char* fullName) {
    if (fullName == nullptr) return kNoParent;
    char name[256];
    // Searches from the last row back, so when two rows share a full name the higher index wins; a
    // name longer than 255 characters ends the search.
    for (DWORD i = static_cast<DWORD>(m_items.size()); i-- > 0;) {
        if (!GetTestName(i, name, sizeof name)) return kNoParent;
        if (std::strcmp(name, fullName) == 0) return i;
    }
    return kNoParent;
}

bool CBrannock::ReserveSelection(std::size_t count) {
    if (count <= m_selectionCapacity) return true;
    // Rounds up to the next multiple of 200 above count: 450 gives 600, and 400 also gives 600.
    std::size_t capacity = (count / 200 + 1) * 200;
    try {
        m_selection.reserve(capacity);
    } catch (const std::exception&) {
        return false;
    }
    m_selectionCapacity = capacity;
    return true;
}
