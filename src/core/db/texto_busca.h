// Search texts bound into statements. A parameter compared with a column takes the column's type, so a
// pasted text longer than the column (or the "contains" pattern made of it) would make the engine refuse
// the whole statement and the list would fail. A text longer than every column it is looked for in can
// never be found there: it is cut, and its parameter is typed wide enough for the pattern of a cut text.
#pragma once

#include <QString>
#include <string>

namespace kv::db {

// The searched text cut to `largura`: the widest column it is looked for in.
QString TextoBusca(const QString& texto, int largura);

// A text compared for equality with columns at most `largura` wide, cut one character past that width:
// still longer than any of their values, it equals none of them (cut to the width, its first characters
// would match a value they are not).
QString TextoIgual(const QString& texto, int largura);

// ":nome" typed as a text wide enough for a text cut by TextoBusca/TextoIgual to `largura` and for its
// "contains" pattern (every character escaped, the two wildcards), not by the column it is compared with.
std::string ParametroBusca(const std::string& nome, int largura);

}  // namespace kv::db
