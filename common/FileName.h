// File names as the system holds them. On Linux a name is a string of bytes, as a rule UTF-8
// but not always: a file copied from a Latin-1 system is called "b\xE4r.ksf". Qt reads such a
// byte as U+FFFD and writes U+FFFD back as three other bytes, so its text no longer names the
// file. Here a name is text in which each byte that is no part of UTF-8 stands as the lone
// surrogate U+DC00 + byte (0xE4 as U+DCE4), which no UTF-8 text gives: the bytes come back
// exactly. Such text reaches the file system only through these functions and FileAccess.h,
// never through Qt's file classes, which would spoil it.
#pragma once

#include <QByteArray>
#include <QString>

namespace kestavon {

// The name of the bytes `bytes`: UTF-8 where they are, each other byte kept as above.
QString fileNameFromBytes(const QByteArray& bytes);

// The bytes of the name `name`, the kept bytes as they were. The exact inverse of
// fileNameFromBytes().
QByteArray fileNameBytes(const QString& name);

// True when Qt's file classes can be given `name`: it holds no kept byte.
bool isPlainFileName(const QString& name);

// `text` for people: each kept byte of a name in it as "\xE4", the rest as it stands.
QString readableText(const QString& text);

} // namespace kestavon
