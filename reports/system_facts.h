// Short texts naming the machine a report comes from: operating system (a Steam Deck is
// recognised), processor, memory, graphics card, the chosen monitor and the display scale.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "present/monitors.h"

namespace mb {

struct SystemSummary {
    std::string cpu, ram, gpu, gpu_driver, resolution, dpi;
};

SystemSummary GatherSystemSummary(const std::string& gpu_name, int32_t monitor_setting,
                                  const std::vector<mb_monitor_t>& monitors, float scale);
std::string OperatingSystemText();
std::string SystemCpuText();
std::string SystemRamText();
std::string GpuDriverText(const std::string& gpu);
std::string DisplayResolutionText(int32_t monitor_setting,
                                  const std::vector<mb_monitor_t>& monitors);
std::string DisplayScaleText(float scale);
std::string ReadDmiLine(const std::filesystem::path& path);
std::string FormatLinuxOperatingSystem(const std::string& pretty_name, const std::string& vendor,
                                       const std::string& product);

// The same texts read from the given files (the functions above pass the system's own).
std::string OperatingSystemTextFrom(const std::filesystem::path& os_release,
                                    const std::filesystem::path& vendor,
                                    const std::filesystem::path& product);
std::string CpuTextFrom(const std::filesystem::path& cpuinfo);
std::string RamTextFrom(const std::filesystem::path& meminfo);

}  // namespace mb
