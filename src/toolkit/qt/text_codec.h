// Byte strings on the program side, QString on the toolkit side. A byte string that is valid UTF-8
// is read as UTF-8; any other as Windows-1252, the character set of the data files.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace platform {

QString ToDisplayText(const std::string& bytes);
// Whether ToDisplayText reads the bytes as UTF-8 (else as Windows-1252).
bool ReadsAsUtf8(std::string_view bytes);
// The start of the text as ToDisplayText reads it, from no more than its first `maxBytes` bytes; a
// UTF-8 sequence that the cut would split is left out whole. `utf8` is ReadsAsUtf8 of the whole text.
QString ToDisplayTextPrefix(std::string_view bytes, std::size_t maxBytes, bool utf8);
std::string FromDisplayText(const QString& text);  // always UTF-8

}  // namespace platform
