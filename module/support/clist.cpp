/*
 * Nodes are appended at the tail and freed by Empty or on destruction. The buffer interfaces they
 * hold are released only by ReleaseListData, so a list that owns them must call it before Empty.
 */
#include "module/support/clist.h"

#include <new>

CList::~CList() { Empty(); }

CNode* CList::AddTail(ItKavraBuffer* buffer) {
    CNode* node = new (std::nothrow) CNode;
    if (node == nullptr) return nullptr;
    node->m_pData = buffer;
    node->m_pPrev = m_pTail;
    if (m_pTail != nullptr) {
        m_pTail->m_pNext = node;
    } else {
        m_pHead = node;
    }
    m_pTail = node;
    ++m_dwCount;
    return node;
}

void CList::ReleaseListData() {
    for (CNode* node = m_pHead; node != nullptr; node = node->m_pNext) {
        if (node->m_pData != nullptr) {
            node->m_pData->Release();
            node->m_pData = nullptr;
        }
    }
}

void CList::Empty() {
    CNode* node = m_pHead;
    while (node != nullptr) {
        CNode* next = node->m_pNext;
        delete node;
        node = next;
    }
    // The ends and the count are reset, so the list can be filled again.
    m_pHead = nullptr;
    m_pTail = nullptr;
    m_dwCount = 0;
}
