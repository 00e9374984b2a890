// The presentation settings and the aids' switches: filled from the settings file at start and
// written back whenever one of them changes.
#pragma once
#include <atomic>
#include <string>

#include "present/pad.h"
#include "present/present_types.h"

namespace mb::session {

extern int g_frame_counter;
extern unsigned char g_fps_title, g_resolution_title, g_detailed_log;
extern std::atomic<unsigned char> g_video_subtitles;
extern mb_pad_config g_pad_config;

// Command-line overrides LoadPresentSettings applies.
struct PresentOverrides {
    bool gdi = false;         // --gdi: the plain renderer
    bool scene_dir = false;   // --scene-dir: the enhanced renderer for this session only
};

void LoadPresentSettings(const PresentOverrides& overrides);
void StorePresentSettings();

bool SettingBool(const std::string& dotted, bool fallback);
int SettingInt(const std::string& dotted, int fallback);
std::string Setting(const std::string& dotted, const std::string& fallback);
void SetSetting(const std::string& dotted, const std::string& value);
void SaveSettings();
std::string FormatResolution(int width, int height);

}  // namespace mb::session
