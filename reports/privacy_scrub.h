// The privacy filter for log text that leaves the computer: the player's folders, other home
// folders, network paths, absolute folders, secrets, addresses and names become fixed tokens.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mb {

struct PrivateFacts {
    std::vector<std::string> user_names;
    std::vector<std::string> computer_names;
    std::vector<std::string> home_folders;
    std::vector<std::string> install_folders;
};

PrivateFacts GatherPrivateFacts(const std::vector<std::filesystem::path>& folders);
std::string ScrubText(std::string_view text, const PrivateFacts& facts);

}  // namespace mb
