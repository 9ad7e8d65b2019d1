// Byte strings on the program side, QString on the toolkit side. A byte string that is valid UTF-8
// is read as UTF-8; any other as Windows-1252, the character set of the data files.
#pragma once

#include <QString>

#include <string>

namespace platform {

QString ToDisplayText(const std::string& bytes);
std::string FromDisplayText(const QString& text);  // always UTF-8

}  // namespace platform
