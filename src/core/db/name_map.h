// The map between the schema's logical names and the physical names the engine stores.
//
// The engine limits identifiers to 31 bytes while the schema uses longer names. Each logical name
// longer than that has exactly one physical name: its first 22 characters, '_' and 8 hexadecimal
// digits of a hash of the whole name, all in upper case. The rule depends on the name alone, so the
// same logical name gives the same physical name in every version of the program and in every
// database file ever created; never change it.
//
// Invariants:
// - Names of 31 bytes or less are their own physical name (the engine upper-cases unquoted ones).
// - Physical(Logical(p)) == p and Logical(Physical(l)) == upper-case l for every long name known to
//   the map: the schema's names are known from the start, other long names from their first use.
// - Statements are rewritten only outside literals and comments, so data is never altered.
#pragma once

#include <string>
#include <string_view>

namespace kv::db::names {

// Identifier limit of the engine, in bytes.
constexpr size_t kMaxIdentifier = 31;

// The physical name of a logical one; upper case. Short names come back upper-cased.
std::string Physical(std::string_view logical);

// The logical name (upper case) of a physical one; names that are not mapped come back unchanged.
std::string Logical(std::string_view physical);

// True when `physical` is the shortened form of a long name.
bool IsShortened(std::string_view physical);

// The statement with every long identifier replaced by its physical name.
std::string MapStatement(std::string_view sql);

}  // namespace kv::db::names
