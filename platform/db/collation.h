#pragma once
// The one German comparison of text keys and text matches: case folded for
// every letter, the order of German dictionaries (ä as a, ö as o, ü as u, ß
// and ẞ as ss, other Latin letters with diacritics as their base letter).
// Texts equal after folding compare equal; an index orders them by row. It
// depends on no locale and no ICU data, since an index stored in a file must
// mean the same on every machine; for the same reason a change of its table
// is a change of the file format, which the setup tool must migrate. No Qt
// here: the same source builds the loadable SQLite extension.
#include <string_view>

struct sqlite3;

namespace platform::db {

// The collation's name in SQL, as stored in the table files' indexes.
inline constexpr char kGermanCollation[] = "GERMAN";
// german_prefix(text, prefix): 1 when the folded text begins with the
// folded prefix; NULL when either is NULL.
inline constexpr char kGermanPrefixFunction[] = "german_prefix";

// Both on UTF-8; <0, 0, >0.
int germanCompare(std::string_view a, std::string_view b);
bool germanStartsWith(std::string_view text, std::string_view prefix);

// Registers the collation and the prefix function on a connection;
// returns SQLite's result code. Every connection that the process opens
// gets them on its own as well (an automatic extension).
int registerGerman(sqlite3* db);

}  // namespace platform::db
