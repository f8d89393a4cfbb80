#pragma once
// The fuzz target of the restore's reader of backup files: each input is a
// backup file as Restore would meet it, restored into a small database of the
// system. A file the restore refuses must leave that database as it was; a
// file it restores must leave a sound database with the system's tables.

#include <cstddef>
#include <cstdint>

namespace tabulon::fuzz {

void readBackup(const std::uint8_t *data, std::size_t size);

// The statements of the small system database the inputs are restored into
// (the seeds are made from the same statements).
extern const char *const kSmallSystemDatabase;

} // namespace tabulon::fuzz
