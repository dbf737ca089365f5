// An ordered map of shared objects. Any thread may call it; its lock is held only inside a call, and
// an object that was handed out stays valid after it has left the map.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "server/util/ref_counted.h"

namespace vantrel {

template <typename Key, typename T>
class RefMap {
public:
    using Entry = std::pair<Key, RefPtr<T>>;

    // Null when the key is absent.
    RefPtr<T> Find(const Key& key) const {
        const std::lock_guard lock(mutex_);
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : found->second;
    }

    // The first entry in key order for which `matches(key, object)` holds. It runs under the lock.
    template <typename Predicate>
    std::optional<Entry> FindIf(Predicate matches) const {
        const std::lock_guard lock(mutex_);
        for (const auto& [key, object] : entries_) {
            if (matches(key, *object)) {
                return Entry(key, object);
            }
        }
        return std::nullopt;
    }

    std::size_t Count() const {
        const std::lock_guard lock(mutex_);
        return entries_.size();
    }

    // The objects of this moment, in key order.
    std::vector<RefPtr<T>> Snapshot() const {
        const std::lock_guard lock(mutex_);
        std::vector<RefPtr<T>> objects;
        objects.reserve(entries_.size());
        for (const auto& entry : entries_) {
            objects.push_back(entry.second);
        }
        return objects;
    }

    // False, and nothing changes, when the key is present.
    bool Insert(const Key& key, RefPtr<T> object) {
        const std::lock_guard lock(mutex_);
        return entries_.try_emplace(key, std::move(object)).second;
    }

    // These two return what the key held before, if anything.
    RefPtr<T> Replace(const Key& key, RefPtr<T> object) {
        const std::lock_guard lock(mutex_);
        return std::exchange(entries_[key], std::move(object));
    }
    RefPtr<T> Take(const Key& key) {
        const std::lock_guard lock(mutex_);
        auto node = entries_.extract(key);
        return node ? std::move(node.mapped()) : nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::map<Key, RefPtr<T>> entries_;
};

}  // namespace vantrel
