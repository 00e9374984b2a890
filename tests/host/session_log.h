// A session log opened in a fresh folder for one test, read back as its lines without the time.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "host/platform/logger.h"
#include "temp_dir.h"

namespace mbtest {

class SessionLog {
   public:
    SessionLog() { mb::Log().Open("mirebrook", dir_ / "logs"); }
    ~SessionLog() { mb::Log().Close(); }

    // "[level] text" of every line written so far.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(mb::Log().log_path));
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find(" [");
            lines.push_back(at == std::string::npos ? line : line.substr(at + 1));
        }
        return lines;
    }
    // The texts of the info lines.
    std::vector<std::string> Info() const {
        std::vector<std::string> texts;
        for (const std::string& line : Lines())
            if (line.rfind("[info] ", 0) == 0) texts.push_back(line.substr(7));
        return texts;
    }

   private:
    TempDir dir_;
};

}  // namespace mbtest
