// Typed guest routines. A guest routine is an ordinary C++ function; its registration names the
// guest address and the whole calling convention, and generates from them the parameterless
// translated form that the dispatch table lists, so that indirect calls, handler tables in guest
// memory, dos32_call and hooks all meet the same function.
#pragma once
#include <cstring>
#include <array>
#include <tuple>
#include <type_traits>

#include "runtime/dispatch.h"
#include "runtime/guest/memory_view.h"
#include "runtime/guest/routine_registry.h"

namespace mb::guest {

// Who removes the stack arguments.
enum class Pops { Callee, Caller };
// How the routine returns: a near return pops the return address; a far return also the code
// selector; an interrupt return also the flags.
enum class Return { Near = 4, Far = 8, Interrupt = 12 };

// Register bits for the preserve mask.
enum : u32 {
    kRegEax = 1u << 0, kRegEbx = 1u << 1, kRegEcx = 1u << 2, kRegEdx = 1u << 3,
    kRegEsi = 1u << 4, kRegEdi = 1u << 5, kRegEbp = 1u << 6,
    kAllButEax = kRegEbx | kRegEcx | kRegEdx | kRegEsi | kRegEdi | kRegEbp,
};

// A calling convention: the first RegArgs arguments come in EAX, EDX, EBX, ECX (in that
// order), the rest on the guest stack, the first at the lowest address.
template <int RegArgs, Pops PopsArgs = Pops::Callee, u32 Preserve = kAllButEax,
          Return Ret = Return::Near>
struct Conv {
    static_assert(RegArgs >= 0 && RegArgs <= 4);
    static constexpr int reg_args = RegArgs;
    static constexpr Pops pops = PopsArgs;
    static constexpr u32 preserve = Preserve;
    static constexpr u32 return_bytes = static_cast<u32>(Ret);
};

// The compiler's default: registers, then the stack, which the routine itself removes.
using Watcom = Conv<4, Pops::Callee>;
// Every argument on the stack, removed by the caller (variadic and C-convention routines).
using StackCaller = Conv<0, Pops::Caller>;
// Every argument on the stack, removed by the routine.
using StackCallee = Conv<0, Pops::Callee>;
// A far procedure with every argument on the stack, removed by the caller: the callbacks that
// interrupt services and libraries far-call.
using FarStackCaller = Conv<0, Pops::Caller, kAllButEax, Return::Far>;

namespace detail {

inline u32& arg_register(int i) {
    switch (i) {
        case 0: return g_eax;
        case 1: return g_edx;
        case 2: return g_ebx;
        default: return g_ecx;
    }
}

template <typename T>
struct is_guest_ptr : std::false_type {};
template <typename T>
struct is_guest_ptr<GuestPtr<T>> : std::true_type {};

// A scalar takes one register or one stack dword; a record passed by value takes as many
// stack dwords as it needs and never a register.
template <typename T>
constexpr bool is_scalar_arg = std::is_integral_v<T> || std::is_enum_v<T> || is_guest_ptr<T>::value;

template <typename T>
constexpr u32 stack_dwords() {
    if constexpr (is_scalar_arg<T>)
        return 1;
    else
        return (sizeof(T) + 3) / 4;
}

template <typename T>
T from_u32(u32 v) {
    if constexpr (is_guest_ptr<T>::value)
        return T(v);
    else
        return static_cast<T>(v);
}

template <typename T>
u32 to_u32(T v) {
    if constexpr (is_guest_ptr<T>::value)
        return v.addr();
    else if constexpr (std::is_signed_v<T> || std::is_enum_v<T>)
        return static_cast<u32>(static_cast<i32>(v));
    else
        return static_cast<u32>(v);
}

// Where each argument sits: register index, or byte offset above the return address block.
struct Slot {
    bool in_reg;
    int reg;
    u32 offset;
};

template <typename Conv, typename... Args>
constexpr std::array<Slot, sizeof...(Args)> slots() {
    std::array<Slot, sizeof...(Args)> out{};
    [[maybe_unused]] int reg = 0;
    [[maybe_unused]] u32 off = 0;
    [[maybe_unused]] std::size_t i = 0;
    (
        [&] {
            if (is_scalar_arg<Args> && reg < Conv::reg_args) {
                out[i] = {true, reg++, 0};
            } else {
                out[i] = {false, 0, off};
                off += stack_dwords<Args>() * 4;
            }
            ++i;
        }(),
        ...);
    return out;
}

template <typename Conv, typename... Args>
constexpr u32 stack_bytes() {
    u32 total = 0;
    [[maybe_unused]] int reg = 0;
    (
        [&] {
            if (is_scalar_arg<Args> && reg < Conv::reg_args)
                ++reg;
            else
                total += stack_dwords<Args>() * 4;
        }(),
        ...);
    return total;
}

template <typename T>
T read_arg(const Slot& s, u32 stack_base) {
    if constexpr (is_scalar_arg<T>) {
        return from_u32<T>(s.in_reg ? arg_register(s.reg) : rd32(stack_base + s.offset));
    } else {
        T v;
        std::memcpy(&v, dos32_mem(stack_base + s.offset), sizeof(T));
        return v;
    }
}

struct SavedRegs {
    u32 ebx, ecx, edx, esi, edi, ebp;
    void save() { ebx = g_ebx, ecx = g_ecx, edx = g_edx, esi = g_esi, edi = g_edi, ebp = g_ebp; }
    void restore(u32 mask) const {
        if (mask & kRegEbx) g_ebx = ebx;
        if (mask & kRegEcx) g_ecx = ecx;
        if (mask & kRegEdx) g_edx = edx;
        if (mask & kRegEsi) g_esi = esi;
        if (mask & kRegEdi) g_edi = edi;
        if (mask & kRegEbp) g_ebp = ebp;
    }
};

template <typename R>
void store_result(R r, u32 record_at) {
    if constexpr (std::is_void_v<R>) {
    } else if constexpr (is_scalar_arg<R> || std::is_same_v<R, bool>) {
        g_eax = to_u32(r);
    } else {
        std::memcpy(dos32_mem(record_at), &r, sizeof(R));
        g_eax = record_at;
    }
}

template <typename R>
R load_result() {
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (is_scalar_arg<R> || std::is_same_v<R, bool>) {
        return from_u32<R>(g_eax);
    } else {
        R r;
        std::memcpy(&r, dos32_mem(g_eax), sizeof(R));
        return r;
    }
}

template <typename F>
struct signature;
template <typename R, typename... A>
struct signature<R (*)(A...)> {
    using result = R;
    using args = std::tuple<A...>;
};

}  // namespace detail

// The generated forms of one typed routine.
template <auto Body, typename C>
struct Routine;

template <typename R, typename... Args, R (*Body)(Args...), typename C>
struct Routine<Body, C> {
    static constexpr auto kSlots = detail::slots<C, Args...>();
    static constexpr u32 kStackBytes = detail::stack_bytes<C, Args...>();

    // The parameterless translated form: arguments from registers and the guest stack (ESP at
    // the return address), the result in EAX, the return address and, for routines that remove
    // them, the stack arguments popped.
    static void translated() {
        detail::SavedRegs saved;
        saved.save();
        const u32 stack_base = g_esp + C::return_bytes;
        const u32 record_at = g_esi;
        auto call = [&]<std::size_t... I>(std::index_sequence<I...>) -> R {
            return Body(detail::read_arg<Args>(kSlots[I], stack_base)...);
        };
        const u32 esp_at_entry = g_esp;
        if constexpr (std::is_void_v<R>) {
            call(std::index_sequence_for<Args...>{});
        } else {
            detail::store_result<R>(call(std::index_sequence_for<Args...>{}), record_at);
        }
        saved.restore(C::preserve);
        g_esp = esp_at_entry;
        const u32 ret = rd32(g_esp);
        g_esp += C::return_bytes;
        if constexpr (C::pops == Pops::Callee) g_esp += kStackBytes;
        if (ret != kReturnMarker) recomp_ijump(ret);
    }

    // Calls a parameterless form (a hook gateway or any translated function of this
    // convention) with typed arguments: places them where the convention puts them, pushes the
    // return marker, and takes the result from EAX.
    static R call_through(recomp_fn fn, Args... args) {
        const u32 esp_before = g_esp;
        [[maybe_unused]] u32 dwords[kStackBytes / 4 + 1] = {};
        [[maybe_unused]] std::size_t i = 0;
        (
            [&] {
                const detail::Slot& s = kSlots[i++];
                if constexpr (detail::is_scalar_arg<Args>) {
                    if (s.in_reg)
                        detail::arg_register(s.reg) = detail::to_u32(args);
                    else
                        dwords[s.offset / 4] = detail::to_u32(args);
                } else {
                    std::memcpy(reinterpret_cast<u8*>(dwords) + s.offset, &args, sizeof(Args));
                }
            }(),
            ...);
        g_esp -= kStackBytes;
        if constexpr (kStackBytes > 0) std::memcpy(dos32_mem(g_esp), dwords, kStackBytes);
        if constexpr (C::return_bytes >= 12) guest_push32(0x202);
        if constexpr (C::return_bytes >= 8) guest_push32(kFlatCodeSelector);
        const u32 saved_func = g_cur_func;
        guest_push32(kReturnMarker);
        fn();
        g_cur_func = saved_func;
        g_esp = esp_before;
        return detail::load_result<R>();
    }
};

// Slot of a wrapped guest function's hook: the hook receives the unhooked translation as its
// only argument. Without an installed hook the unhooked translation runs as is.
using HookFn = void (*)(recomp_fn unhooked);

class HookSlot {
public:
    explicit HookSlot(u32 va);
    void run(recomp_fn unhooked) const {
        if (hook_)
            hook_(unhooked);
        else
            unhooked();
    }
    u32 va() const { return va_; }
    void set(HookFn hook) { hook_ = hook; }
    HookFn get() const { return hook_; }

private:
    u32 va_;
    HookFn hook_ = nullptr;
};

// Installs the hook of the wrapped guest function at va; false when no wrapped function
// has that address.
bool install_hook(u32 va, HookFn hook);
HookFn installed_hook(u32 va);

// An inline hook site: a call without arguments at a fixed guest instruction. The hook reads
// and changes guest registers and memory.
using InlineHookFn = void (*)();

class InlineSite {
public:
    explicit InlineSite(u32 site);
    void operator()() const {
        if (hook_) hook_();
    }
    u32 site() const { return site_; }
    void set(InlineHookFn hook) { hook_ = hook; }

private:
    u32 site_;
    InlineHookFn hook_ = nullptr;
};

// Installs the hook of the inline site at the given guest address; false when no translated
// code carries that site.
bool install_inline_hook(u32 site, InlineHookFn hook);

// Removes every installed hook (tests, and a clean start).
void clear_hooks();

// Marks a routine body: stores its guest address in g_cur_func for the routine's lifetime.
class FuncScope {
public:
    explicit FuncScope(u32 va) : saved_(g_cur_func) { g_cur_func = va; }
    ~FuncScope() { g_cur_func = saved_; }
    FuncScope(const FuncScope&) = delete;
    FuncScope& operator=(const FuncScope&) = delete;

private:
    u32 saved_;
};

}  // namespace mb::guest

#define MB_GUEST_CAT2(a, b) a##b
#define MB_GUEST_CAT(a, b) MB_GUEST_CAT2(a, b)

// Registers the typed routine `name` at guest address va with convention Conv.
#define MB_GUEST_ROUTINE(va, name, ...)                                                     \
    static const ::mb::guest::RoutineRegistration MB_GUEST_CAT(mb_reg_, __LINE__){          \
        (va), &::mb::guest::Routine<&name, __VA_ARGS__>::translated, #name}

// Registers a further entry address of an already registered typed routine.
#define MB_GUEST_ALIAS(va, name, ...) MB_GUEST_ROUTINE(va, name, __VA_ARGS__)

// Registers a routine written directly in the parameterless form.
#define MB_GUEST_RAW(va, name)                                                              \
    static const ::mb::guest::RoutineRegistration MB_GUEST_CAT(mb_reg_, __LINE__){(va), &name, \
                                                                                 #name}

// A wrapped (hooked) guest routine. `body` is the typed implementation; this defines
//   name_lifted  the unhooked parameterless translation,
//   name         the public typed gateway every C++ caller uses,
// and registers at va the form that passes name_lifted to the installed hook. Declare
// `R name(Args...)` in the module's header as usual.
#define MB_GUEST_HOOKED(va, name, body, ...)                                               \
    void name##_lifted() { ::mb::guest::Routine<&body, __VA_ARGS__>::translated(); }       \
    namespace {                                                                              \
    ::mb::guest::HookSlot name##_hook_slot{(va)};                                            \
    void name##_gate() { name##_hook_slot.run(&name##_lifted); }                             \
    const ::mb::guest::RoutineRegistration name##_reg{(va), &name##_gate, #name};            \
    }                                                                                        \
    template <typename... A>                                                                 \
    static auto name##_through(A... a) {                                                     \
        return ::mb::guest::Routine<&body, __VA_ARGS__>::call_through(&name##_gate, a...);   \
    }
