#pragma once
// A doubly linked list of buffer interfaces. It releases them only when told to.
#include "tkavra/tkavra.h"

class CNode {
public:
    CNode* m_pPrev = nullptr;
    CNode* m_pNext = nullptr;
    ItKavraBuffer* m_pData = nullptr;
};

class CList {
public:
    CList() = default;
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList();

    // The new node, or null when memory is short (the list is then unchanged).
    CNode* AddTail(ItKavraBuffer* buffer);
    // Releases every interface held and clears the nodes' pointers.
    void ReleaseListData();
    // Frees every node.
    void Empty();

    CNode* m_pHead = nullptr;
    CNode* m_pTail = nullptr;
    DWORD m_dwCount = 0;
};
