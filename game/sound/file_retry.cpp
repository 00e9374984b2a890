// File access that must not fail: every failure asks the player whether to try again, and the
// answer N ends the game. The save-game variants report once and hand the failure back.
#include "game/crt/strings.h"
#include "game/sound/sound.h"
#include "game/sound/sound_addresses.h"
#include "game/system/file_wrappers.h"
#include "game/system/group_files.h"
#include "game/system/guest_frame.h"
#include "game/system/message_box.h"
#include "game/system/neighbours.h"
#include "runtime/guest/routine.h"

namespace sound {
namespace {
using mb::guest::FuncScope;

constexpr const char* kOpenPrompt = "ERROR:  Cannot open file %s.  Retry? (Y/N)";
constexpr const char* kReadPrompt = "ERROR:  Cannot read from file.  Retry? (Y/N)";
constexpr const char* kWritePrompt = "ERROR:  Cannot write to file.  Retry? (Y/N)";
constexpr const char* kSavePrompt = "Unable to save game.";

// Shows the prompt and ends the game when the answer is N (either case).
void ask_or_exit(const char* prompt, std::initializer_list<u32> args) {
    sys::GuestFrame answer(4);
    sys::message_prompt_text(answer.addr(), prompt, args);
    if (crt::toupper(static_cast<i32>(rd32(answer.addr()))) == 'N') sys::ext::game_exit(1);
}

u32 transfer_retry(bool write, u32 buffer, u32 size, u32 count, u32 stream) {
    for (;;) {
        const u32 done = write ? sys::file_write(buffer, size, count, stream)
                               : sys::file_read(buffer, size, count, stream);
        if (done == count) return done;
        ask_or_exit(write ? kWritePrompt : kReadPrompt, {});
    }
}

u32 read_word_retry(u32 stream, u32 size, u32 error_at) {
    sys::GuestFrame word(4);
    transfer_retry(false, word.addr(), size, 1, stream);
    if (error_at) wr16(error_at, 0);
    return rd32(word.addr());
}
}  // namespace

u32 file_open_retry(u32 name, u32 mode) {
    FuncScope f(kFileOpenRetryVa);
    for (;;) {
        const u32 stream = sys::file_open(crt::gstr(name), crt::gstr(mode));
        if (stream) return stream;
        ask_or_exit(kOpenPrompt, {name});
    }
}

u32 file_read_retry(u32 buffer, u32 size, u32 count, u32 stream) {
    FuncScope f(kFileReadRetryVa);
    return transfer_retry(false, buffer, size, count, stream);
}

u32 file_write_retry(u32 buffer, u32 size, u32 count, u32 stream) {
    FuncScope f(kFileWriteRetryVa);
    return transfer_retry(true, buffer, size, count, stream);
}

i32 file_read_i16_retry(u32 stream, u32 error_at) {
    FuncScope f(kFileReadI16RetryVa);
    return static_cast<i16>(read_word_retry(stream, 2, error_at) & 0xFFFF);
}

i32 file_read_i32_retry(u32 stream, u32 error_at) {
    FuncScope f(kFileReadI32RetryVa);
    return static_cast<i32>(read_word_retry(stream, 4, error_at));
}

u32 save_file_open(u32 name, u32 mode) {
    FuncScope f(kSaveFileOpenVa);
    const u32 stream = sys::file_open(crt::gstr(name), crt::gstr(mode));
    if (!stream) sys::message_prompt_text(0, kSavePrompt);
    return stream;
}

u32 save_file_write(u32 buffer, u32 size, u32 count, u32 stream) {
    FuncScope f(kSaveFileWriteVa);
    const u32 done = sys::file_write(buffer, size, count, stream);
    if (done != count) sys::message_prompt_text(0, kSavePrompt);
    return done;
}

// The word is read in place of a zeroed local, so a failed read gives whatever arrived of it
// (0 when nothing did) rather than stale stack contents.
i32 file_read_u16(u32 handle, u32 error_at) {
    FuncScope f(kFileReadU16Va);
    sys::GuestFrame word(4);
    const u32 got = sys::FREAD(word.addr(), 2, 1, handle);
    if (error_at) wr16(error_at, got != 1 ? 1 : 0);
    return static_cast<i16>(rd16(word.addr()));
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kFileOpenRetryVa, file_open_retry, Watcom);
MB_GUEST_ROUTINE(kFileReadRetryVa, file_read_retry, Watcom);
MB_GUEST_ROUTINE(kFileWriteRetryVa, file_write_retry, Watcom);
MB_GUEST_ROUTINE(kFileReadI16RetryVa, file_read_i16_retry, Watcom);
MB_GUEST_ROUTINE(kFileReadI32RetryVa, file_read_i32_retry, Watcom);
MB_GUEST_ROUTINE(kSaveFileOpenVa, save_file_open, Watcom);
MB_GUEST_ROUTINE(kSaveFileWriteVa, save_file_write, Watcom);
MB_GUEST_ROUTINE(kFileReadU16Va, file_read_u16, Watcom);

}  // namespace sound
