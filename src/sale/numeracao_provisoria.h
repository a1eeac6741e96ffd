// The provisional number of a sale or order made on this device before the server numbers it. One
// numbering per database: it never goes back — not when uploads give the rows the server's numbers,
// not across restarts — because the last number given is kept in a file beside the database
// ("<database file>.provisorio"), and it stays above every provisional number still in the database
// (a file lost or copied from elsewhere). Stored in ven_numero as the negative number, and shown and
// searched as stored ("-7").
//
// Invariants: numbers are given one at a time (callers hold the write transaction); a number given
// for a row that is then rolled back is not given again (a gap, never a repeat).
#pragma once

#include <QtGlobal>

namespace kv::sale {

class ContextoVenda;

// The next provisional number, negative (-1 for the first one of a database).
qint64 ProximoNumeroProvisorio(ContextoVenda& ctx);

}  // namespace kv::sale
