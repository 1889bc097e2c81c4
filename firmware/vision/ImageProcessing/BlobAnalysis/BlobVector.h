#pragma once
// The list type of a blob's runs and boundary pixels (and of the finder's
// runs): a vector of plain records whose elements either live on the heap
// (owned) or are lent by the storage block the blob finder put the blob in.
// A finder hands out many thousands of blobs per image; lending their lists
// from one block spares a heap allocation per list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace lmsx {

template <class T>
class BlobVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "a blob list holds plain records");

public:
    using value_type = T;
    using size_type = size_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;

    BlobVector() = default;
    BlobVector(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    BlobVector(const BlobVector& other) { assign(other.begin(), other.end()); }
    BlobVector(BlobVector&& other) noexcept { take(other); }
    ~BlobVector() { freeOwned(); }

    BlobVector& operator=(const BlobVector& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    BlobVector& operator=(BlobVector&& other) noexcept
    {
        if (this != &other) {
            freeOwned();
            take(other);
        }
        return *this;
    }
    BlobVector& operator=(std::initializer_list<T> items)
    {
        assign(items.begin(), items.end());
        return *this;
    }
    BlobVector& operator=(const std::vector<T>& items)
    {
        assign(items.data(), items.data() + items.size());
        return *this;
    }

    size_t size() const { return mySize; }
    bool empty() const { return mySize == 0; }
    size_t capacity() const { return myCapacity; }
    T* data() { return myData; }
    const T* data() const { return myData; }
    T* begin() { return myData; }
    T* end() { return myData + mySize; }
    const T* begin() const { return myData; }
    const T* end() const { return myData + mySize; }
    T& operator[](size_t i) { return myData[i]; }
    const T& operator[](size_t i) const { return myData[i]; }
    T& front() { return myData[0]; }
    const T& front() const { return myData[0]; }
    T& back() { return myData[mySize - 1]; }
    const T& back() const { return myData[mySize - 1]; }

    // Empties the list and keeps its room.
    void clear() { mySize = 0; }

    void reserve(size_t count)
    {
        if (count > myCapacity)
            reallocate(count);
    }

    void push_back(const T& item)
    {
        if (mySize == myCapacity)
            reallocate(std::max<size_t>(8, size_t{myCapacity} * 2));
        myData[mySize++] = item;
    }

    // Grows the list by `count` elements whose fields the caller then sets
    // (nothing is written to them here); answers the first.
    T* appendUnset(size_t count)
    {
        const size_t size = mySize;
        if (size + count > myCapacity)
            reallocate(std::max(size + count, size_t{myCapacity} * 2));
        mySize = static_cast<uint32_t>(size + count);
        return myData + size;
    }

    // Hands the list `count` elements at `elements` (room for `room`) that
    // someone else keeps valid while the list uses them; the list owns
    // nothing afterwards. Growing past `room` moves to the heap.
    void lend(T* elements, size_t count, size_t room)
    {
        freeOwned();
        myData = elements;
        mySize = static_cast<uint32_t>(count);
        myCapacity = static_cast<uint32_t>(room);
        myOwned = false;
    }

    void swap(BlobVector& other) noexcept
    {
        BlobVector held(std::move(other));
        other = std::move(*this);
        *this = std::move(held);
    }

    // Whether the elements live on the heap (and go with the list).
    bool ownsElements() const { return myOwned; }

private:
    static constexpr size_t kMaxCount = (size_t{1} << 31) - 1;

    void assign(const T* first, const T* last)
    {
        const size_t count = static_cast<size_t>(last - first);
        mySize = 0;
        reserve(count);
        std::copy(first, last, myData);
        mySize = static_cast<uint32_t>(count);
    }

    void reallocate(size_t count)
    {
        if (count > kMaxCount)
            throw std::length_error("BlobVector");
        T* grown = static_cast<T*>(::operator new(count * sizeof(T)));
        std::copy(myData, myData + mySize, grown);
        freeOwned();
        myData = grown;
        myCapacity = static_cast<uint32_t>(count);
        myOwned = true;
    }

    void freeOwned()
    {
        if (myOwned)
            ::operator delete(myData);
        myOwned = false;
    }

    void take(BlobVector& other)
    {
        myData = other.myData;
        mySize = other.mySize;
        myCapacity = other.myCapacity;
        myOwned = other.myOwned;
        other.myData = nullptr;
        other.mySize = 0;
        other.myCapacity = 0;
        other.myOwned = false;
    }

    T* myData = nullptr;
    uint32_t mySize = 0;
    uint32_t myCapacity : 31 = 0;
    uint32_t myOwned : 1 = 0;
};

template <class T>
bool operator==(const BlobVector<T>& a, const BlobVector<T>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}
// Either order (the comparison is rewritten for vector == BlobVector).
template <class T>
bool operator==(const BlobVector<T>& a, const std::vector<T>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace lmsx
