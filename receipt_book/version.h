/*
 * Supplies the program file's version resource as name/value pairs in a fixed order, together with
 * its language and code page numbers.
 */
#pragma once
// Version information of the program file, compiled in.
#include <QString>
#include <utility>
#include <vector>

namespace receipt_book {

// The list is a function-local static, built on the first call and shared by all callers. Comments
// is present with an empty text rather than left out.
inline const std::vector<std::pair<QString, QString>>& versionInfo()
{
    static const std::vector<std::pair<QString, QString>> info{
        {QStringLiteral("FileDescription"), QStringLiteral("Bonzette")},
        {QStringLiteral("FileVersion"), QStringLiteral("1.0.0.0")},
        {QStringLiteral("InternalName"), QStringLiteral("Bonzette")},
        {QStringLiteral("ProductName"), QStringLiteral("Bonzette")},
        {QStringLiteral("ProductVersion"), QStringLiteral("1.0.0.0")},
        {QStringLiteral("OriginalFilename"), QStringLiteral("Bonzette.exe")},
        {QStringLiteral("Comments"), QString()},
    };
    return info;
}
// Language German (Germany), code page 1252.
inline constexpr unsigned kVersionLanguage = 0x0407;
inline constexpr unsigned kVersionCodePage = 1252;

}  // namespace receipt_book
