/*
 * Builds the HTTP options for one update request from the updater's configuration and the limits
 * given by the caller.
 */
#include "update/http_options.h"

namespace qrv::update {

qrv::HttpOptions HttpOptionsFor(const UpdateConfig& config, const std::string& name,
                                int32_t total_timeout_ms, int64_t max_bytes) {
    qrv::HttpOptions options;
    options.user_agent = config.user_agent;
    options.log_name = name;
    // The callbacks capture copies, not the config, so the options remain usable after it is gone.
    auto log = config.log;
    options.log = [log](const std::string& line) {
        if (log) log(line);
    };
    auto hosts = config.allowed_hosts;
    auto check = config.url_check;
    // Applies the same rule as IsAllowedHost: a url_check, if set, replaces the host list.
    options.allow = [hosts, check](const std::string& url) {
        return check ? check(url) : UrlHostAllowed(url, hosts);
    };
    options.connect_timeout_ms = config.connect_timeout_ms;
    options.stall_timeout_ms = config.stall_timeout_ms;
    options.total_timeout_ms = total_timeout_ms;
    options.max_bytes = max_bytes;
    options.headers = {{"Accept", "application/vnd.github+json"},
                       {"X-GitHub-Api-Version", "2022-11-28"}};
    return options;
}

}  // namespace qrv::update
