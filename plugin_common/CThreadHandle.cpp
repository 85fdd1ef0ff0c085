#include "CThreadHandle.h"

CThreadHandle::~CThreadHandle()
{
    Close();
}

void CThreadHandle::Attach(HANDLE thread)
{
    Close();
    m_thread = thread;
}

void CThreadHandle::Close()
{
    if (m_thread) {
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
}
