#pragma once
// Fills a function-pointer table slot with a call to a member of the model (or sub-view)
// object that the table's `state` points at.

template <class T, auto Method>
struct VrSlot {
  template <class Ops, class... A>
  static auto call(Ops* ops, A... args) {
    return (static_cast<T*>(ops->state)->*Method)(args...);
  }
};

#define VR_SLOT(T, method) (&VrSlot<T, &T::method>::call)
