// The incident package: the 33 named fields of one bug report, built from a chosen session log,
// the report facts and the privacy filter; its preview text, request body and dump frames.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/game_logs.h"
#include "reports/privacy_scrub.h"

namespace mb {

struct IncidentField {
    std::string_view key;
    std::string_view label;
    std::string value;
};

struct FieldName {
    std::string_view key;
    std::string_view label;
};

inline constexpr size_t kIncidentFieldCount = 33;
extern const std::array<FieldName, kIncidentFieldCount> kFieldNames;

struct IncidentPackage {
    std::vector<IncidentField> fields;
    std::optional<CrashDump> dump;
    bool attach_dump = false;

    const std::string& Value(std::string_view key) const;
};

// The 27 facts of rows 1 to 27 of the field table, named like their keys.
struct ReportFacts {
    std::string project, launcher_version, build, game_build, game_version, game_edition,
        original_language, text_language, voice_language, exe_sha256, operating_system, cpu, gpu,
        gpu_driver, ram, resolution, dpi, renderer, render_resolution, filter, audio, gameplay,
        cheats, navigation, video_subtitles, skip_dialogue, controller;
};

inline constexpr size_t kDescriptionCharacters = 500;
inline constexpr size_t kMinDescriptionCharacters = 10;

std::optional<IncidentPackage> BuildIncidentPackage(std::string_view description,
                                                    const GameLog& log, const ReportFacts& facts,
                                                    const PrivateFacts& private_facts,
                                                    bool attach_dump);
// A package holding the given values under their keys (missing keys stay empty).
IncidentPackage PackageOfValues(const std::vector<std::pair<std::string, std::string>>& values);
std::string IncidentPreviewText(const IncidentPackage& package);
std::string IncidentRequestJson(const IncidentPackage& package, std::string_view client_id);
std::string BuildDumpFrame(const uint8_t* bytes, size_t length);
int CheckDraft(std::string_view description, bool has_log);
size_t CountCharacters(std::string_view text);
size_t BytesOfCharacters(std::string_view text, size_t count);
std::string LastBytes(std::string_view text, size_t max);
const char* PreviewButtonText(bool open);
bool PortugueseUi();

}  // namespace mb
