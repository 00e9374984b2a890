// The launcher framework's HTTP options for one update request.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/qrv/http.h"
#include "update/update_config.h"

namespace qrv::update {

qrv::HttpOptions HttpOptionsFor(const UpdateConfig& config, const std::string& name,
                                int32_t total_timeout_ms, int64_t max_bytes);

}  // namespace qrv::update
