/*
 * Builds the readable system description attached to a report from Linux text files and the
 * display values passed in. The functions taking paths do the parsing, and thin wrappers supply
 * the real system locations, so parsing can run on other files. Missing data becomes "Unknown" or
 * an empty string instead of an error.
 */
#include "reports/system_facts.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "present/geometry.h"

namespace mb {

// Reads the first line only and strips trailing blanks, so FormatLinuxOperatingSystem can compare
// it exactly. An unreadable file gives an empty string.
std::string ReadDmiLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

std::string FormatLinuxOperatingSystem(const std::string& pretty_name, const std::string& vendor,
                                       const std::string& product) {
    // Vendor and product must both match; the product name alone is not enough.
    std::string base = vendor == "Valve" && (product == "Jupiter" || product == "Galileo")
                           ? "Steam Deck"
                           : "Linux";
    return pretty_name.empty() ? base : base + ": " + pretty_name;
}

std::string OperatingSystemTextFrom(const std::filesystem::path& os_release,
                                    const std::filesystem::path& vendor,
                                    const std::filesystem::path& product) {
    std::string pretty;
    std::ifstream in(os_release);
    std::string line;
    while (in && std::getline(in, line)) {
        // Twelve is the length of the key with its equals sign. The first match ends the search,
        // and double quotes are removed wherever they occur in the value.
        if (line.size() < 12 || line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
        for (char c : line.substr(12))
            if (c != '"') pretty += c;
        break;
    }
    return FormatLinuxOperatingSystem(pretty, ReadDmiLine(vendor), ReadDmiLine(product));
}

std::string CpuTextFrom(const std::filesystem::path& cpuinfo) {
    std::ifstream in(cpuinfo);
    std::string line;
    while (in && std::getline(in, line)) {
        // The file repeats this entry for each logical processor, so the first usable one is
        // returned. The key is padded before its colon, hence the separate search.
        if (line.size() < 10 || line.compare(0, 10, "model name") != 0) continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string text = line.substr(colon + 1);
        auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!text.empty() && white(text.front())) text.erase(0, 1);
        while (!text.empty() && white(text.back())) text.pop_back();
        return text;
    }
    return "Unknown";
}

std::string RamTextFrom(const std::filesystem::path& meminfo) {
    std::ifstream in(meminfo);
    std::string line;
    while (in && std::getline(in, line)) {
        if (line.size() < 9 || line.compare(0, 9, "MemTotal:") != 0) continue;
        size_t i = 9;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        unsigned long long kb = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9')
            kb = kb * 10 + static_cast<unsigned>(line[i++] - '0');
        char buffer[32];
        // The file gives kibibytes and 1048576 of them make one GiB, so 16384000 prints as "15.6
        // GiB". A line without digits prints 0.0 GiB.
        std::snprintf(buffer, sizeof buffer, "%.1f GiB", static_cast<double>(kb) / 1048576.0);
        return buffer;
    }
    return "Unknown";
}

std::string OperatingSystemText() {
    return OperatingSystemTextFrom("/etc/os-release", "/sys/class/dmi/id/sys_vendor",
                                   "/sys/class/dmi/id/product_name");
}
std::string SystemCpuText() {
    return CpuTextFrom("/proc/cpuinfo");
}
std::string SystemRamText() {
    return RamTextFrom("/proc/meminfo");
}
// Supplies no driver text, so the summary's gpu_driver field stays empty.
std::string GpuDriverText(const std::string&) {
    return {};
}

std::string DisplayResolutionText(int32_t monitor_setting,
                                  const std::vector<mb_monitor_t>& monitors) {
    if (monitors.empty()) return "Unknown";
    // The setting is turned into an index using the monitor count, which is why the empty list
    // must be handled first.
    const mb_monitor_t& m =
        monitors[mb_monitor_index(monitor_setting, static_cast<int32_t>(monitors.size()))];
    // Bounded by the array size, so a name that fills the array without a terminator is not read
    // past its end.
    std::string name(m.name, strnlen(m.name, sizeof m.name));
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%d x %d%s%s%s",
                  static_cast<int>(m.bounds.right - m.bounds.left),
                  static_cast<int>(m.bounds.bottom - m.bounds.top), m.primary ? " (primary)" : "",
                  name.empty() ? "" : ", ", name.c_str());
    return buffer;
}

std::string DisplayScaleText(float scale) {
    // Written as a negated test so that NaN is caught along with zero and negative scales.
    if (!(scale > 0)) return "Unknown";
    char buffer[48];
    // A scale of 1.25 prints as "125% (120 DPI)", with 96 DPI as 100 percent. Adding 0.5 rounds to
    // the nearest whole DPI, since the cast alone would truncate.
    std::snprintf(buffer, sizeof buffer, "%.0f%% (%d DPI)", static_cast<double>(scale) * 100.0,
                  static_cast<int>(scale * 96.0f + 0.5f));
    return buffer;
}

SystemSummary GatherSystemSummary(const std::string& gpu_name, int32_t monitor_setting,
                                  const std::vector<mb_monitor_t>& monitors, float scale) {
    SystemSummary s;
    s.cpu = SystemCpuText();
    s.ram = SystemRamText();
    s.gpu = gpu_name.empty() ? "Unknown" : gpu_name;
    s.gpu_driver = GpuDriverText(s.gpu);
    s.resolution = DisplayResolutionText(monitor_setting, monitors);
    s.dpi = DisplayScaleText(scale);
    return s;
}

}  // namespace mb
