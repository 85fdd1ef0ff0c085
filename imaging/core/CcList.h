// Ordered container of library objects with a current and a selected index;
// writes itself and its objects to an object stream.
#pragma once
#include "CcObject.h"

class CcList : public CcObject {
public:
    CcList();
    CcList(int capacity, int growStep);
    ~CcList() override;

    int ReadFrom(CcObjectStream* stream) override;
    int WriteTo(CcObjectStream* stream) override;
    int GetClassName(char* buffer, int length) override;

    // Navigation: the object, or NULL.
    CcObject* GetFirst();
    CcObject* GetNext();
    CcObject* GetPrev();
    CcObject* GetLast();
    CcObject* GetAt(int index);
    CcObject* FindByName(const char* name);
    CcObject* GetSelected();

    // Insertion.
    int AddHead(CcObject* object);
    int AddTail(CcObject* object);
    int InsertAt(CcObject* object, int index);
    int InsertAtCurrent(CcObject* object);

    // Removal.
    int RemoveHead();
    int RemoveTail();
    int RemoveAt(int index);
    int RemoveByName(const char* name);
    int RemoveSelected();

    int GetCount() const { return m_count; }
    int GetSelectedIndex() const { return m_selected; }
    int GetCurrentIndex() const { return m_current; }
    int Select(int index);
    int SetOwnsObjects(int flag);

protected:
    void Construct(int capacity, int growStep);
    // Makes room for one more item (grows when count + 1 reaches capacity).
    int Reserve();
    int Grow();
    // Puts object at index, moving later items (and the selection) up.
    void InsertRaw(CcObject* object, int index);
    // Removes the item at index (deleting it when owned); fixes the selection.
    void RemoveRaw(int index);
    // Current index after removing the item that was at index.
    void CurrentAfterRemoval(int index);

    int m_initialCapacity;
    int m_growStep;
    int m_capacity;
    int m_ownsObjects;
    int m_current;
    int m_count;
    int m_selected;
    CcObject** m_items;
    HGLOBAL m_block;
};
