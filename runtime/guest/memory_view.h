// Typed views of guest memory: a guest global at its fixed address, a typed 32-bit guest
// pointer, and a reference proxy that reads and writes in place. Nothing is cached on the host.
#pragma once
#include <cstddef>
#include <type_traits>

#include "runtime/cpu_state.h"

namespace mb::guest {

// A value of type T living at a guest address.
template <typename T>
class Ref {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    constexpr explicit Ref(u32 addr) : addr_(addr) {}
    T get() const { return guest_read<T>(addr_); }
    void set(T v) const { guest_write<T>(addr_, v); }
    operator T() const { return get(); }
    const Ref& operator=(T v) const {
        set(v);
        return *this;
    }
    const Ref& operator=(const Ref& o) const {
        set(o.get());
        return *this;
    }
    const Ref& operator+=(T v) const { return *this = static_cast<T>(get() + v); }
    const Ref& operator-=(T v) const { return *this = static_cast<T>(get() - v); }
    const Ref& operator|=(T v) const { return *this = static_cast<T>(get() | v); }
    const Ref& operator&=(T v) const { return *this = static_cast<T>(get() & v); }
    const Ref& operator^=(T v) const { return *this = static_cast<T>(get() ^ v); }
    const Ref& operator++() const { return *this += T(1); }
    const Ref& operator--() const { return *this -= T(1); }
    T operator++(int) const {
        T old = get();
        set(static_cast<T>(old + 1));
        return old;
    }
    T operator--(int) const {
        T old = get();
        set(static_cast<T>(old - 1));
        return old;
    }
    constexpr u32 address() const { return addr_; }

private:
    u32 addr_;
};

// A typed 32-bit guest pointer: a guest address, never a host pointer.
template <typename T>
class GuestPtr {
public:
    constexpr GuestPtr() = default;
    constexpr explicit GuestPtr(u32 addr) : addr_(addr) {}
    constexpr u32 addr() const { return addr_; }
    constexpr explicit operator bool() const { return addr_ != 0; }
    constexpr bool operator==(const GuestPtr&) const = default;

    Ref<T> operator*() const { return Ref<T>(addr_); }
    Ref<T> operator[](i32 i) const { return Ref<T>(addr_ + static_cast<u32>(i) * sizeof(T)); }
    // Host view of a record (packed structs only, so unaligned guest addresses are safe).
    T* operator->() const {
        static_assert(alignof(T) == 1, "only packed guest records are accessed through ->");
        return reinterpret_cast<T*>(dos32_mem(addr_));
    }
    T* host() const { return reinterpret_cast<T*>(dos32_mem(addr_)); }

    constexpr GuestPtr operator+(i32 n) const {
        return GuestPtr(addr_ + static_cast<u32>(n) * sizeof(T));
    }
    constexpr GuestPtr operator-(i32 n) const {
        return GuestPtr(addr_ - static_cast<u32>(n) * sizeof(T));
    }
    GuestPtr& operator+=(i32 n) { return *this = *this + n; }
    GuestPtr& operator++() { return *this += 1; }
    template <typename U>
    constexpr GuestPtr<U> cast() const {
        return GuestPtr<U>(addr_);
    }

private:
    u32 addr_ = 0;
};

// A guest global of type T at a fixed guest address.
template <typename T>
class Global {
public:
    constexpr explicit Global(u32 addr) : addr_(addr) {}
    T get() const { return guest_read<T>(addr_); }
    void set(T v) const { guest_write<T>(addr_, v); }
    operator T() const { return get(); }
    const Global& operator=(T v) const {
        set(v);
        return *this;
    }
    Ref<T> ref() const { return Ref<T>(addr_); }
    const Global& operator+=(T v) const { return *this = static_cast<T>(get() + v); }
    const Global& operator-=(T v) const { return *this = static_cast<T>(get() - v); }
    const Global& operator|=(T v) const { return *this = static_cast<T>(get() | v); }
    const Global& operator&=(T v) const { return *this = static_cast<T>(get() & v); }
    constexpr u32 address() const { return addr_; }
    constexpr GuestPtr<T> ptr() const { return GuestPtr<T>(addr_); }
    T* operator->() const { return GuestPtr<T>(addr_).operator->(); }

private:
    u32 addr_;
};

// A guest array of N elements of T at a fixed guest address.
template <typename T, u32 N>
class GlobalArray {
public:
    constexpr explicit GlobalArray(u32 addr) : addr_(addr) {}
    Ref<T> operator[](u32 i) const { return Ref<T>(addr_ + i * sizeof(T)); }
    static constexpr u32 size() { return N; }
    constexpr u32 address() const { return addr_; }
    constexpr GuestPtr<T> ptr() const { return GuestPtr<T>(addr_); }

private:
    u32 addr_;
};

// 16-bit and 8-bit arithmetic that wraps as the guest's does.
constexpr u16 add16(u16 a, u16 b) { return static_cast<u16>(a + b); }
constexpr u16 sub16(u16 a, u16 b) { return static_cast<u16>(a - b); }
constexpr u16 mul16(u16 a, u16 b) { return static_cast<u16>(static_cast<u32>(a) * b); }
constexpr i16 adds16(i16 a, i16 b) { return static_cast<i16>(a + b); }
constexpr i16 subs16(i16 a, i16 b) { return static_cast<i16>(a - b); }
constexpr u8 add8(u8 a, u8 b) { return static_cast<u8>(a + b); }
constexpr u8 sub8(u8 a, u8 b) { return static_cast<u8>(a - b); }

}  // namespace mb::guest

// Checks of a packed guest record's layout.
#define MB_RECORD_SIZE(Type, bytes) \
    static_assert(sizeof(Type) == (bytes), #Type " must be " #bytes " bytes")
#define MB_FIELD_AT(Type, field, offset) \
    static_assert(offsetof(Type, field) == (offset), #Type "::" #field " must be at " #offset)
