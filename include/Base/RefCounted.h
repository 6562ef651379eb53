// Reference-count bases, weak references and the marker bases for client classes.
#pragma once

#include <atomic>
#include <cstdint>

#include "Base/Portability.h"
#include "Base/Runtime.h"

namespace Base {

// Derive from it to forbid copying.
class BASE_API CNoncopyable {
 protected:
  CNoncopyable() {}
  ~CNoncopyable() {}

 private:
  CNoncopyable(const CNoncopyable&) = delete;
  CNoncopyable& operator=(const CNoncopyable&) = delete;
};

// Marks a class as meant for one thread; the check is a formality that always passes.
class BASE_API CNonThreadSafe {
 public:
  CNonThreadSafe() {}
  ~CNonThreadSafe() {}
  CNonThreadSafe& operator=(const CNonThreadSafe&) { return *this; }

  bool CalledOnValidThread() const { return true; }
};

namespace details {

// Plain count for objects used by one thread at a time. The deriving client class deletes its
// object when Release() returns true; the base frees nothing.
class BASE_API CRefCountedBase {
 public:
  bool HasOneRef() const;
  int RefCount() const;
  static bool InplementsThreadSafeReferenceCounting();
  // Copies the count.
  CRefCountedBase& operator=(const CRefCountedBase& other);

 protected:
  CRefCountedBase();
  CRefCountedBase(const CRefCountedBase& other);
  ~CRefCountedBase();

  void AddRef();
  // True when the count has reached 0.
  bool Release();

 private:
  int32_t m_iRefCount;
};

// As CRefCountedBase with an atomic, sequentially consistent count: AddRef() and Release()
// may be called from any thread.
class BASE_API CRefCountedThreadSafeBase {
 public:
  bool HasOneRef() const;
  int RefCount() const;
  static bool InplementsThreadSafeReferenceCounting();
  // Copies the count.
  CRefCountedThreadSafeBase& operator=(const CRefCountedThreadSafeBase& other);

 protected:
  CRefCountedThreadSafeBase();
  CRefCountedThreadSafeBase(const CRefCountedThreadSafeBase& other);
  ~CRefCountedThreadSafeBase();

  void AddRef();
  // True when the count has reached 0.
  bool Release();

  std::atomic<int32_t> m_iRefCount;
};

class CWeakReferenceOwner;

// A reference that can be asked whether its owner is still valid. Holds one count on its flag
// while it points to one. A reference may outlive its owner: it then answers IsValid() false.
// One reference object is used by one thread at a time; references to one flag may live on
// any threads.
class BASE_API CWeakReference {
 public:
  // Shared by an owner and its references. The count is that of the references; the owner's
  // own hold on the flag is not counted, so that HasRefs() and RefCount() see references only.
  class BASE_API Flag : public CRefCountedThreadSafeBase {
   public:
    Flag(CWeakReferenceOwner* pOwner);
    // Sets a still-set owner's m_pFlag to null first. Flags made by an owner are freed by the
    // owner or by their last reference, never by the caller.
    ~Flag();
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

    // Taken by a reference; safe from any thread.
    void AddRef();
    // Dropped by a reference; true when no reference holds the flag any more. Frees the flag
    // when its owner is gone and this was the last reference; otherwise frees nothing.
    bool Release();
    // The number of references holding the flag.
    int RefCount() const;
    bool IsValid() const;
    void Invalidate();
    // Called once by the owner's destructor: frees the flag at once when no reference holds
    // it, otherwise leaves it to the last reference.
    void DetachOwner();

    // The owner that created the flag; null once invalidated. Atomic so that references on
    // other threads may ask while the owner invalidates.
    std::atomic<CWeakReferenceOwner*> m_pOwner;
  };

  CWeakReference();
  CWeakReference(Flag* pFlag);
  CWeakReference(const CWeakReference& other);
  CWeakReference& operator=(const CWeakReference& other);
  ~CWeakReference();

  // True when it has a flag whose owner has not been invalidated or destroyed.
  bool IsValid() const;
  // The number of references holding its flag; 0 without a flag.
  int RefCount() const;

 private:
  Flag* m_pFlag;
};

// The source of weak references, embedded in the object they observe (as its last member, so
// that it dies first). GetRef() and Invalidate() are serialised by m_lock; HasRefs() reads
// the count without it. Not copyable: a copy would share the flag.
class BASE_API CWeakReferenceOwner {
 public:
  CWeakReferenceOwner();
  CWeakReferenceOwner(const CWeakReferenceOwner&) = delete;
  CWeakReferenceOwner& operator=(const CWeakReferenceOwner&) = delete;
  // Invalidates the flag; references that outlive the owner keep it until the last one goes.
  ~CWeakReferenceOwner();

  // A reference to this owner's flag (invalid from the start after Invalidate()).
  CWeakReference GetRef() const;
  // Every reference to the flag, earlier or later, answers IsValid() false from now on.
  void Invalidate();
  // True when some reference holds the flag.
  bool HasRefs() const;

 private:
  friend class CWeakReference::Flag;

  CWeakReference::Flag* m_pFlag;
  mutable tilo::tilo_mutex m_lock;
};

// Base of client weak-pointer templates, which add the raw object pointer and test
// m_ref.IsValid() before use.
class BASE_API CWeakPtrBase {
 public:
  CWeakPtrBase();
  CWeakPtrBase(const CWeakPtrBase& other);
  CWeakPtrBase& operator=(const CWeakPtrBase& other);
  ~CWeakPtrBase();

 protected:
  CWeakPtrBase(const CWeakReference& ref);

  CWeakReference m_ref;
};

}  // namespace details

}  // namespace Base
