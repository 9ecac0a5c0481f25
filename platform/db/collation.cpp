#include "platform/db/collation.h"

#ifdef BONZETTE_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1
#else
#include <sqlite3.h>
#endif

#include <algorithm>
#include <cstdint>

namespace platform::db {

namespace {

// What each letter of Latin-1 Supplement and Latin Extended-A (U+00C0 to
// U+017F) sorts as; nullptr: the character stands for itself (× and ÷).
constexpr const char* kLatin[0x180 - 0xC0] = {
    // U+00C0  À Á Â Ã Ä Å Æ Ç
    "a", "a", "a", "a", "a", "a", "ae", "c",
    // U+00C8  È É Ê Ë Ì Í Î Ï
    "e", "e", "e", "e", "i", "i", "i", "i",
    // U+00D0  Ð Ñ Ò Ó Ô Õ Ö ×
    "d", "n", "o", "o", "o", "o", "o", nullptr,
    // U+00D8  Ø Ù Ú Û Ü Ý Þ ß
    "o", "u", "u", "u", "u", "y", "th", "ss",
    // U+00E0  à á â ã ä å æ ç
    "a", "a", "a", "a", "a", "a", "ae", "c",
    // U+00E8  è é ê ë ì í î ï
    "e", "e", "e", "e", "i", "i", "i", "i",
    // U+00F0  ð ñ ò ó ô õ ö ÷
    "d", "n", "o", "o", "o", "o", "o", nullptr,
    // U+00F8  ø ù ú û ü ý þ ÿ
    "o", "u", "u", "u", "u", "y", "th", "y",
    // U+0100  Ā ā Ă ă Ą ą Ć ć
    "a", "a", "a", "a", "a", "a", "c", "c",
    // U+0108  Ĉ ĉ Ċ ċ Č č Ď ď
    "c", "c", "c", "c", "c", "c", "d", "d",
    // U+0110  Đ đ Ē ē Ĕ ĕ Ė ė
    "d", "d", "e", "e", "e", "e", "e", "e",
    // U+0118  Ę ę Ě ě Ĝ ĝ Ğ ğ
    "e", "e", "e", "e", "g", "g", "g", "g",
    // U+0120  Ġ ġ Ģ ģ Ĥ ĥ Ħ ħ
    "g", "g", "g", "g", "h", "h", "h", "h",
    // U+0128  Ĩ ĩ Ī ī Ĭ ĭ Į į
    "i", "i", "i", "i", "i", "i", "i", "i",
    // U+0130  İ ı Ĳ ĳ Ĵ ĵ Ķ ķ
    "i", "i", "ij", "ij", "j", "j", "k", "k",
    // U+0138  ĸ Ĺ ĺ Ļ ļ Ľ ľ Ŀ
    "k", "l", "l", "l", "l", "l", "l", "l",
    // U+0140  ŀ Ł ł Ń ń Ņ ņ Ň
    "l", "l", "l", "n", "n", "n", "n", "n",
    // U+0148  ň ŉ Ŋ ŋ Ō ō Ŏ ŏ
    "n", "n", "n", "n", "o", "o", "o", "o",
    // U+0150  Ő ő Œ œ Ŕ ŕ Ŗ ŗ
    "o", "o", "oe", "oe", "r", "r", "r", "r",
    // U+0158  Ř ř Ś ś Ŝ ŝ Ş ş
    "r", "r", "s", "s", "s", "s", "s", "s",
    // U+0160  Š š Ţ ţ Ť ť Ŧ ŧ
    "s", "s", "t", "t", "t", "t", "t", "t",
    // U+0168  Ũ ũ Ū ū Ŭ ŭ Ů ů
    "u", "u", "u", "u", "u", "u", "u", "u",
    // U+0170  Ű ű Ų ų Ŵ ŵ Ŷ ŷ
    "u", "u", "u", "u", "w", "w", "y", "y",
    // U+0178  Ÿ Ź ź Ż ż Ž ž ſ
    "y", "z", "z", "z", "z", "z", "z", "s",
};

// Folds one code point into at most two; returns how many.
int fold(char32_t c, char32_t out[2])
{
    if (c < 0x80) {
        out[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        return 1;
    }
    // Combining diacritics: "u" and a combining diaeresis sort as "ü" does.
    if (c >= 0x300 && c <= 0x36F) return 0;
    if (c >= 0xC0 && c < 0x180) {
        const char* s = kLatin[c - 0xC0];
        if (!s) {
            out[0] = c;
            return 1;
        }
        out[0] = char32_t(s[0]);
        if (!s[1]) return 1;
        out[1] = char32_t(s[1]);
        return 2;
    }
    if (c == 0x1E9E) {  // ẞ
        out[0] = out[1] = U's';
        return 2;
    }
    if (c >= 0x218 && c <= 0x21B) {  // Romanian Ș ș Ț ț
        out[0] = c < 0x21A ? U's' : U't';
        return 1;
    }
    // Case alone for the other alphabets a name may be written in.
    if ((c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) c += 0x20;  // Greek, Cyrillic
    else if (c == 0x386) c = 0x3AC;                          // Greek capitals with tonos
    else if (c >= 0x388 && c <= 0x38A) c += 0x25;
    else if (c == 0x38C) c = 0x3CC;
    else if (c == 0x38E || c == 0x38F) c += 0x3F;
    else if (c == 0x3C2) c = 0x3C3;                          // final sigma
    else if (c >= 0x400 && c <= 0x40F) c += 0x50;            // Cyrillic Ѐ to Џ
    else if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) c |= 1;
    else if (c >= 0x4C1 && c <= 0x4CE && (c & 1)) c += 1;    // Cyrillic pairs, capital first
    else if (c >= 0x531 && c <= 0x556) c += 0x30;            // Armenian
    else if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) c |= 1;  // Latin Extended Additional
    else if (c >= 0xFF21 && c <= 0xFF3A) c += 0x20;          // fullwidth A to Z
    out[0] = c;
    return 1;
}

// The folded code points of a UTF-8 text, one at a time. A byte that starts
// no valid sequence stands for itself above every character, so that any
// bytes still get one fixed order.
class Folded {
public:
    explicit Folded(std::string_view s)
        : p_(reinterpret_cast<const unsigned char*>(s.data())), end_(p_ + s.size())
    {
    }

    // The next folded code point; -1 at the end.
    std::int32_t next()
    {
        while (at_ == count_) {
            if (p_ == end_) return -1;
            count_ = fold(decode(), buf_);
            at_ = 0;
        }
        return std::int32_t(buf_[at_++]);
    }

private:
    bool continuation(int i) const { return end_ - p_ > i && (p_[i] & 0xC0) == 0x80; }

    char32_t decode()
    {
        const unsigned char b = *p_;
        int n = 0;
        char32_t c = b;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            c = b & 0x07;
        } else if (b >= 0x80) {
            ++p_;
            return 0x110000 + b;
        }
        for (int i = 1; i <= n; ++i) {
            if (!continuation(i)) {
                ++p_;
                return 0x110000 + b;
            }
            c = (c << 6) | (p_[i] & 0x3F);
        }
        p_ += n + 1;
        return c;
    }

    const unsigned char* p_;
    const unsigned char* end_;
    char32_t buf_[2] = {};
    int count_ = 0;
    int at_ = 0;
};

int collate(void*, int na, const void* a, int nb, const void* b)
{
    return germanCompare(std::string_view(static_cast<const char*>(a), std::size_t(na)),
                         std::string_view(static_cast<const char*>(b), std::size_t(nb)));
}

std::string_view textOf(sqlite3_value* v)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return std::string_view(t ? t : "", std::size_t(sqlite3_value_bytes(v)));
}

void prefixFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string_view text = textOf(argv[0]);
    const std::string_view prefix = textOf(argv[1]);
    sqlite3_result_int(ctx, germanStartsWith(text, prefix) ? 1 : 0);
}

}  // namespace

int germanCompare(std::string_view a, std::string_view b)
{
    // Equal bytes fold alike: skip them, back to the start of a character,
    // since each character folds on its own.
    std::size_t same = 0;
    const std::size_t n = std::min(a.size(), b.size());
    while (same < n && a[same] == b[same]) ++same;
    auto inside = [&same](std::string_view s) {
        return same < s.size() && (static_cast<unsigned char>(s[same]) & 0xC0) == 0x80;
    };
    while (same > 0 && (inside(a) || inside(b))) --same;
    a.remove_prefix(same);
    b.remove_prefix(same);
    Folded x(a), y(b);
    for (;;) {
        const std::int32_t cx = x.next();
        const std::int32_t cy = y.next();
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx < 0) return 0;
    }
}

bool germanStartsWith(std::string_view text, std::string_view prefix)
{
    Folded t(text), p(prefix);
    for (;;) {
        const std::int32_t cp = p.next();
        if (cp < 0) return true;
        if (t.next() != cp) return false;
    }
}

int registerGerman(sqlite3* db)
{
    const int rc = sqlite3_create_collation_v2(db, kGermanCollation, SQLITE_UTF8, nullptr, collate, nullptr);
    if (rc != SQLITE_OK) return rc;
    return sqlite3_create_function_v2(db, kGermanPrefixFunction, 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      prefixFunction, nullptr, nullptr, nullptr);
}

#ifndef BONZETTE_SQLITE_EXTENSION
namespace {
int autoEntry(sqlite3* db, char**, const sqlite3_api_routines*) { return registerGerman(db); }
// Every connection of the process gets it, also one opened straight through
// SQLite's own API.
[[maybe_unused]] const int kAutoRegistered = sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(autoEntry));
}  // namespace
#endif

}  // namespace platform::db

#ifdef BONZETTE_SQLITE_EXTENSION
// Entry point that the sqlite3 shell's ".load" finds by the library's name.
extern "C" __attribute__((visibility("default"))) int sqlite3_german_init(sqlite3* db, char**,
                                                                         const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    return platform::db::registerGerman(db);
}
#endif
