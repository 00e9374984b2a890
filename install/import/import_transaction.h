// Everything of an import that touches the player's previous prepared folder: settling what an
// interrupted import left, carrying saves and CONFIG over, and the swap with its backup and
// rollback. Runs on the import's thread under the import lock.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "install/import/import_records.h"

namespace mb::import {

// Moves a folder, trying again while it is busy (EBUSY, ETXTBSY), at most max_attempts times.
std::error_code Move(const ImportOptions& options, const std::filesystem::path& from,
                     const std::filesystem::path& to, int& attempts);
// Removes a backup inside root, trying again until it is gone; false when unsafe or stubborn.
bool RemoveBackup(const ImportOptions& options, const std::filesystem::path& backup,
                  const std::filesystem::path& root);
// Removes a tree inside root when that is safe; errors are ignored.
void SafeRemove(const std::filesystem::path& path, const std::filesystem::path& root);
// Deals with a backup an earlier import left; false (result filled) when the import must stop.
bool SettleBackup(const ImportOptions& options, const std::filesystem::path& destination,
                  const std::filesystem::path& backup, ImportResult& result);
// Carries savegame/, CONFIG and top-level *.sav and *.dat of the previous folder into the work
// folder.
bool PreserveUserData(const std::filesystem::path& previous, const std::filesystem::path& work,
                      std::string& error);
// Copies one file or folder tree without following any link, each entry checked as it is copied.
bool CopyPreserved(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::string& error);
// The error's message without trailing full stops and spaces.
std::string Reason(const std::error_code& error);
void Fail(ImportResult& result, const char* step, const char* operation,
          const std::filesystem::path& from, const std::filesystem::path& to,
          const std::error_code& error, int attempts, const std::string& message,
          const std::string& rollback, const char* previous);
// Puts the work folder in place of the destination, keeping the previous one as the backup
// until the new one stands. False when it failed (message and detail set).
bool Swap(const ImportOptions& options, const std::filesystem::path& work,
          const std::filesystem::path& staging, const std::filesystem::path& destination,
          const std::filesystem::path& backup, ImportResult& result);

}  // namespace mb::import
