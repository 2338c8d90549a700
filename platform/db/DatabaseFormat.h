#pragma once

// The file format of the databases this program writes, and the page cache
// of its connections: named here only.
//
// SQLCipher keeps the key derivation (PBKDF2, 64,000 rounds) and the HMAC of
// every page at the library's own settings; only the page size is chosen.

namespace dbformat {

// Page size of every database the program writes (SQLCipher's cipher_page_size).
inline constexpr int kPageSize = 4096;

// Page size of databases made by earlier versions; such a file still opens
// and is rewritten in the current format.
inline constexpr int kOldPageSize = 1024;

// Page cache of a connection in KiB (PRAGMA cache_size=-N): holds the member
// table with its indexes and the lists, so an import's date pass over every
// member keeps its changed pages in memory until the commit.
inline constexpr int kCacheKiB = 64 * 1024;

} // namespace dbformat
