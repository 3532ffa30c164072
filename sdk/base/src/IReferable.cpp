/*
 * Counts references inside the object itself: AddRef and Release return the new count, and the
 * Release that reaches zero deletes the object, so it must have been created with new.
 */
#include "base/IReferable.h"
#include <cstdio>

IReferable::IReferable() : m_pRef(&m_count) {}

IReferable::~IReferable() { m_pRef = nullptr; }

int64_t IReferable::AddRef() { return m_pRef->fetch_add(1, std::memory_order_acq_rel) + 1; }

int64_t IReferable::Release() {
    // Kept in a local, as no member may be touched after the delete.
    int64_t n = m_pRef->fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) {
        delete this;
    } else if (n < 0) {
        std::printf("Check Please EEEEEEEEEEE22222222\n");
        std::fflush(stdout);
        // Undo so that a second stray release is diagnosed the same way.
        m_pRef->fetch_add(1, std::memory_order_acq_rel);
    }
    return n;
}

int64_t IReferable::RefCount() const { return m_pRef->load(std::memory_order_acquire); }
