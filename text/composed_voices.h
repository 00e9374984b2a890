// The translated speech file: the game's VOICES index and audio with translated caption texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "text/composed_file.h"
#include "text/subtitle_pack.h"
#include "text/voices_file.h"

namespace mb {

struct VoicesTextResult {
    uint32_t translated = 0;
    uint32_t kept = 0;
    std::vector<std::string> lacking;  // ids whose translation has a character without a byte
};

bool ComposeVoices(const std::filesystem::path& path, const VoicesFile& voices,
                   const TextPack& pack, ComposedFile& composed, VoicesTextResult& result,
                   std::string& error);

}  // namespace mb
