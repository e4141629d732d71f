#pragma once
// File names between the system's bytes and Qt's strings, without loss: a
// byte that is not part of valid UTF-8 becomes U+DC00 + the byte and comes
// back as that byte (platform/Utf8.h). Qt's own QFile::encodeName and
// decodeName turn such bytes into U+FFFD, after which the file cannot be
// found again.

#include <QString>
#include <string>

namespace platform::qt {

QString PathToQString(const std::string& path);
std::string PathFromQString(const QString& path);

}  // namespace platform::qt
