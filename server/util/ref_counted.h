// Objects that several threads share, and the counted pointer that holds them. The object is
// deleted on whichever thread lets go of it last. One RefPtr belongs to one thread at a time.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <utility>

namespace vantrel {

class RefCountedObject {
public:
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;
    virtual ~RefCountedObject() = default;

protected:
    RefCountedObject() = default;

private:
    template <typename T>
    friend class RefPtr;

    static void AddRef(const RefCountedObject* object) {
        if (object != nullptr) {
            object->count_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    static void ReleaseRefPtr(const RefCountedObject* object);

    mutable std::atomic<int> count_ = 0;
};

template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    // One more reference to an object that MakeRef created and somebody still holds.
    explicit RefPtr(T* object) : object_(object) { RefCountedObject::AddRef(object_); }
    RefPtr(const RefPtr& other) : RefPtr(other.object_) {}
    RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <std::derived_from<T> U>
    RefPtr(const RefPtr<U>& other) : RefPtr(other.Get()) {}
    RefPtr& operator=(RefPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~RefPtr() { RefCountedObject::ReleaseRefPtr(object_); }

    T* Get() const { return object_; }
    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const RefPtr&) const = default;

private:
    T* object_ = nullptr;
};

template <typename T, typename... Arguments>
RefPtr<T> MakeRef(Arguments&&... arguments) {
    return RefPtr<T>(new T(std::forward<Arguments>(arguments)...));
}

}  // namespace vantrel
